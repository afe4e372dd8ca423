// The filter card of the history page. Enter in the tracking-code field
// searches at once; the other fields wait for the search button.

import { TextField } from "../../components/Field";
import { searchableStatuses, sessionStatusLabel } from "../../components/format";
import { Select } from "../../components/Select";
import type { HistoryFilter } from "./logic";

const statusOptions = [
  { value: "", label: "Tất cả trạng thái" },
  ...searchableStatuses.map((status) => ({ value: status, label: sessionStatusLabel(status) })),
];

export type HistoryFiltersProps = {
  filter: HistoryFilter;
  total: number;
  loading: boolean;
  onEdit: (change: Partial<HistoryFilter>) => void;
  onClear: () => void;
  onSearch: () => void;
};

export function HistoryFilters({ filter, total, loading, onEdit, onClear, onSearch }: HistoryFiltersProps) {
  return (
    <section className="filter-card" aria-label="Bộ lọc lịch sử">
      <div className="filter-card-header">
        <div>
          <strong>Bộ lọc phiên quay</strong>
          <span>{total} kết quả</span>
        </div>
        <button type="button" className="text-button" onClick={onClear}>
          Xóa bộ lọc
        </button>
      </div>
      <div className="filter-grid">
        <TextField
          label="Mã vận đơn"
          mono
          placeholder="VD: SPXVN123"
          value={filter.trackingCode}
          onChange={(event) => onEdit({ trackingCode: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === "Enter") onSearch();
          }}
        />
        <TextField
          label="Nhân viên"
          placeholder="Mã nhân viên"
          value={filter.employeeCode}
          onChange={(event) => onEdit({ employeeCode: event.target.value })}
        />
        <TextField
          label="Bàn"
          placeholder="Mã bàn"
          value={filter.workstationCode}
          onChange={(event) => onEdit({ workstationCode: event.target.value })}
        />
        <Select
          label="Trạng thái"
          placeholder="Tất cả trạng thái"
          value={filter.status}
          options={statusOptions}
          onSelect={(status) => onEdit({ status })}
        />
        <TextField
          label="Từ ngày"
          type="date"
          value={filter.from}
          max={filter.to || undefined}
          onChange={(event) => onEdit({ from: event.target.value })}
        />
        <TextField
          label="Đến ngày"
          type="date"
          value={filter.to}
          min={filter.from || undefined}
          onChange={(event) => onEdit({ to: event.target.value })}
        />
      </div>
      <div className="filter-actions">
        <button type="button" className="primary" disabled={loading} onClick={onSearch}>
          Tìm kiếm
        </button>
        <span className="muted">Enter trong ô mã vận đơn để tìm nhanh.</span>
      </div>
    </section>
  );
}
