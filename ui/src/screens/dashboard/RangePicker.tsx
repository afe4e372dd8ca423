// The dashboard's range: a few fixed numbers of days, or a number typed and
// applied with its button.

import { useState } from "react";

import { TextField } from "../../components/Field";
import { rangeOptions, resolveRangeDays } from "./logic";
import type { RangeChoice } from "./logic";

export function RangePicker({ onApply }: { onApply: (days: number) => void }) {
  const [rangeChoice, setRangeChoice] = useState<RangeChoice>("7");
  const [customDaysText, setCustomDaysText] = useState("14");

  return (
    <div className="dashboard-range" aria-label="Khoảng thời gian">
      <span className="dashboard-range-label">Khoảng thời gian</span>
      <div className="range-segmented" role="group" aria-label="Chọn khoảng thời gian">
        {rangeOptions.map((option) => (
          <button
            key={option.value}
            type="button"
            className={rangeChoice === option.value ? "range-active" : undefined}
            aria-pressed={rangeChoice === option.value}
            onClick={() => {
              setRangeChoice(option.value);
              if (option.value !== "custom") onApply(resolveRangeDays(option.value, ""));
            }}
          >
            {option.label}
          </button>
        ))}
      </div>
      {rangeChoice === "custom" ? (
        <div className="range-custom">
          <TextField
            label="Số ngày"
            type="number"
            min="1"
            max="90"
            inputMode="numeric"
            suffix="ngày"
            value={customDaysText}
            onChange={(event) => setCustomDaysText(event.target.value)}
          />
          <button type="button" className="secondary" onClick={() => onApply(resolveRangeDays("custom", customDaysText))}>
            Áp dụng
          </button>
        </div>
      ) : null}
    </div>
  );
}
