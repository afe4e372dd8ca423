// The dashboard (managers and administrators): the shop's packing figures
// over a chosen number of days, from one request per range.

import { useState } from "react";

import { DailyChart } from "./dashboard/DailyChart";
import { EmployeeLoad, WorkstationLoad } from "./dashboard/LoadCards";
import { RangePicker } from "./dashboard/RangePicker";
import { RecentSessions } from "./dashboard/RecentSessions";
import { StatRow } from "./dashboard/StatRow";
import { useDashboard } from "./dashboard/useDashboard";
import "../styles/dashboard.css";

export default function DashboardScreen() {
  const [appliedDays, setAppliedDays] = useState(7);
  const { data, errorMessage, loading } = useDashboard(appliedDays);

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">TỔNG QUAN</p>
          <h1>Bảng điều hành</h1>
          <p className="page-description">Tình hình đóng gói của cửa hàng theo ngày, theo bàn và theo nhân viên.</p>
        </div>
        <RangePicker onApply={setAppliedDays} />
      </header>

      {errorMessage ? (
        <p className="error" role="alert">
          {errorMessage}
        </p>
      ) : null}

      <StatRow data={data} />

      <div className="dash-grid">
        <DailyChart data={data} loading={loading} />
        <WorkstationLoad data={data} />
        <EmployeeLoad data={data} />
        <RecentSessions data={data} />
      </div>
    </main>
  );
}
