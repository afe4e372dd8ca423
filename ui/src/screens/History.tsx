// The history page: packing sessions page by page, newest first, with
// filters, and per row the video, its folder, protection and a new merge.

import { useCallback, useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../api/commands";
import type { SessionListItem } from "../api/types";
import { TextField } from "../components/Field";
import {
  formatBytes,
  formatDuration,
  formatTimestamp,
  searchableStatuses,
  sessionStatusLabel,
} from "../components/format";
import { Select } from "../components/Select";
import { useAppState } from "../state/AppState";
import {
  buildSearchRequest,
  emptyFilter,
  historyStatusPillClass,
  pageCount,
  rowActions,
} from "./history";
import type { HistoryFilter, RowAction } from "./history";

const statusOptions = [
  { value: "", label: "Tất cả trạng thái" },
  ...searchableStatuses.map((status) => ({ value: status, label: sessionStatusLabel(status) })),
];
const pageSizeOptions = ["25", "50", "100"].map((size) => ({ value: size, label: size }));

const actionLabels: Record<RowAction, string> = {
  video: "Mở video",
  folder: "Thư mục",
  protect: "Bảo vệ",
  unprotect: "Bỏ bảo vệ",
  retry: "Thử lại",
};

function runAction(action: RowAction, row: SessionListItem): Promise<unknown> {
  switch (action) {
    case "video":
      return commandApi.openSessionVideo(row.id);
    case "folder":
      return commandApi.openSessionFolder(row.id);
    case "protect":
    case "unprotect":
      return commandApi.protectSession(row.id, !row.isProtected);
    case "retry":
      return commandApi.retryProcessing(row.id);
  }
}

export default function HistoryScreen() {
  const { employee } = useAppState();
  const [filter, setFilter] = useState<HistoryFilter>(emptyFilter);
  const [items, setItems] = useState<SessionListItem[]>([]);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(25);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [errorMessage, setErrorMessage] = useState("");
  // The latest state for loads started from callbacks, and the number of the
  // latest load: when loads overlap, the table shows the last one asked for.
  const latest = useRef({ filter, page, pageSize });
  latest.current = { filter, page, pageSize };
  const loadNumber = useRef(0);

  const loadPage = useCallback(
    async (options: { page?: number; filter?: HistoryFilter; pageSize?: number } = {}) => {
      const wanted = { ...latest.current, ...options };
      const number = ++loadNumber.current;
      setLoading(true);
      setErrorMessage("");
      try {
        const reply = await commandApi.searchSessions(
          buildSearchRequest(wanted.filter, wanted.page, wanted.pageSize),
        );
        if (number !== loadNumber.current) return;
        setItems(reply.items);
        setPage(reply.page);
        setPageSize(reply.pageSize);
        setTotal(reply.total);
      } catch (error) {
        if (number === loadNumber.current) setErrorMessage(errorText(error));
      } finally {
        if (number === loadNumber.current) setLoading(false);
      }
    },
    [],
  );

  useEffect(() => {
    void loadPage({ page: 1, filter: emptyFilter, pageSize: 25 });
    return () => {
      loadNumber.current += 1; // replies after the page was left are dropped
    };
  }, [loadPage]);

  const edit = (change: Partial<HistoryFilter>) => {
    setFilter((current) => ({ ...current, ...change }));
    latest.current = { ...latest.current, filter: { ...latest.current.filter, ...change } };
  };

  async function act(action: RowAction, row: SessionListItem) {
    try {
      await runAction(action, row);
    } catch (error) {
      setErrorMessage(errorText(error));
      return;
    }
    await loadPage();
  }

  const pages = pageCount(total, pageSize);

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">TRA CỨU</p>
          <h1>Lịch sử đóng gói</h1>
          <p className="page-description">
            Tìm nhanh phiên quay, trạng thái video và thao tác trên bằng chứng.
          </p>
        </div>
        <button type="button" className="secondary" disabled={loading} onClick={() => void loadPage()}>
          {loading ? "Đang tải…" : "Làm mới"}
        </button>
      </header>

      <section className="filter-card" aria-label="Bộ lọc lịch sử">
        <div className="filter-card-header">
          <div>
            <strong>Bộ lọc phiên quay</strong>
            <span>{total} kết quả</span>
          </div>
          <button
            type="button"
            className="text-button"
            onClick={() => {
              edit(emptyFilter);
              void loadPage({ page: 1, filter: emptyFilter });
            }}
          >
            Xóa bộ lọc
          </button>
        </div>
        <div className="filter-grid">
          <TextField
            label="Mã vận đơn"
            mono
            placeholder="VD: SPXVN123"
            value={filter.trackingCode}
            onChange={(event) => edit({ trackingCode: event.target.value })}
            onKeyDown={(event) => {
              if (event.key === "Enter") void loadPage({ page: 1 });
            }}
          />
          <TextField
            label="Nhân viên"
            placeholder="Mã nhân viên"
            value={filter.employeeCode}
            onChange={(event) => edit({ employeeCode: event.target.value })}
          />
          <TextField
            label="Bàn"
            placeholder="Mã bàn"
            value={filter.workstationCode}
            onChange={(event) => edit({ workstationCode: event.target.value })}
          />
          <Select
            label="Trạng thái"
            placeholder="Tất cả trạng thái"
            value={filter.status}
            options={statusOptions}
            onSelect={(status) => edit({ status })}
          />
          <TextField
            label="Từ ngày"
            type="date"
            value={filter.from}
            max={filter.to || undefined}
            onChange={(event) => edit({ from: event.target.value })}
          />
          <TextField
            label="Đến ngày"
            type="date"
            value={filter.to}
            min={filter.from || undefined}
            onChange={(event) => edit({ to: event.target.value })}
          />
        </div>
        <div className="filter-actions">
          <button
            type="button"
            className="primary"
            disabled={loading}
            onClick={() => void loadPage({ page: 1 })}
          >
            Tìm kiếm
          </button>
          <span className="muted">Enter trong ô mã vận đơn để tìm nhanh.</span>
        </div>
      </section>

      {errorMessage ? <p className="error inline-error">{errorMessage}</p> : null}

      {!loading && items.length === 0 ? (
        <p className="empty">Chưa có phiên phù hợp với bộ lọc hiện tại.</p>
      ) : null}

      {items.length > 0 ? (
        <div className="table-card">
          <div className="table-scroll">
            <table>
              <thead>
                <tr>
                  <th>Mã vận đơn</th>
                  <th>Thời gian</th>
                  <th>Bàn / nhân viên</th>
                  <th>Trạng thái</th>
                  <th>Video</th>
                  <th className="actions-column">Thao tác</th>
                </tr>
              </thead>
              <tbody>
                {items.map((row) => (
                  <tr key={row.id}>
                    <td>
                      <strong>{row.trackingCode}</strong>
                      <small>{row.id.slice(0, 8)}</small>
                    </td>
                    <td>
                      <time>{formatTimestamp(row.startedAt)}</time>
                      <small>{formatDuration(row.durationMs)}</small>
                    </td>
                    <td>
                      <strong>{row.workstationCode}</strong>
                      <small>{row.employeeCode}</small>
                    </td>
                    <td>
                      <span className={historyStatusPillClass(row.status)}>
                        {sessionStatusLabel(row.status)}
                      </span>
                      {row.isProtected ? <small className="protected-label">Đã bảo vệ</small> : null}
                    </td>
                    <td>
                      <strong>{row.hasFinalVideo ? "Sẵn sàng" : "Chưa có"}</strong>
                      <small>{formatBytes(row.fileSizeBytes)}</small>
                    </td>
                    <td className="actions-column">
                      <div className="row-actions">
                        {rowActions(row, employee?.role).map((action) => (
                          <button
                            type="button"
                            key={action}
                            className={
                              action === "retry" ? "table-action table-action-warning" : "table-action"
                            }
                            onClick={() => void act(action, row)}
                          >
                            {actionLabels[action]}
                          </button>
                        ))}
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <div className="pagination-bar">
            <span>
              Trang {page} / {pages} · {total} phiên
            </span>
            <div>
              <Select
                className="page-size"
                label="Mỗi trang"
                value={String(pageSize)}
                options={pageSizeOptions}
                onSelect={(size) => {
                  const chosen = Number(size);
                  setPageSize(chosen);
                  latest.current = { ...latest.current, pageSize: chosen };
                  void loadPage({ page: 1, pageSize: chosen });
                }}
              />
              <button
                type="button"
                className="secondary"
                disabled={page <= 1 || loading}
                onClick={() => void loadPage({ page: page - 1 })}
              >
                Trước
              </button>
              <button
                type="button"
                className="secondary"
                disabled={page >= pages || loading}
                onClick={() => void loadPage({ page: page + 1 })}
              >
                Sau
              </button>
            </div>
          </div>
        </div>
      ) : null}
    </main>
  );
}
