// The history page: packing sessions page by page, newest first, with
// filters, and per row the video, its folder, protection and a new merge.

import { useAppState } from "../state/AppState";
import { HistoryFilters } from "./history/HistoryFilters";
import { SessionTable } from "./history/SessionTable";
import { useHistorySearch } from "./history/useHistorySearch";

export default function HistoryScreen() {
  const { employee } = useAppState();
  const search = useHistorySearch();
  const { items, loading } = search;

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">TRA CỨU</p>
          <h1>Lịch sử đóng gói</h1>
          <p className="page-description">Tìm nhanh phiên quay, trạng thái video và thao tác trên bằng chứng.</p>
        </div>
        <button type="button" className="secondary" disabled={loading} onClick={() => void search.loadPage()}>
          {loading ? "Đang tải…" : "Làm mới"}
        </button>
      </header>

      <HistoryFilters
        filter={search.filter}
        total={search.total}
        loading={loading}
        onEdit={search.edit}
        onClear={search.clearFilter}
        onSearch={() => void search.loadPage({ page: 1 })}
      />

      {search.errorMessage ? <p className="error inline-error">{search.errorMessage}</p> : null}

      {!loading && items.length === 0 ? <p className="empty">Chưa có phiên phù hợp với bộ lọc hiện tại.</p> : null}

      {items.length > 0 ? (
        <SessionTable
          items={items}
          role={employee?.role}
          page={search.page}
          pages={search.pages}
          pageSize={search.pageSize}
          total={search.total}
          loading={loading}
          onAction={(action, row) => void search.act(action, row)}
          onPageSize={search.choosePageSize}
          onPage={(page) => void search.loadPage({ page })}
        />
      ) : null}
    </main>
  );
}
