// The processing card: how the two cameras are laid out in the merged video,
// its sharpness, the merge speed, sharpening and upscaling.

import type { AppSettings } from "../../api/types";
import { Select } from "../../components/Select";
import { Card } from "./Card";
import {
  crfChoices,
  crfHelp,
  enhanceOptions,
  layoutHelp,
  layoutOptions,
  presetChoices,
  upscaleOptions,
  upscaleValue,
} from "./options";

export type ProcessingCardProps = {
  settings: AppSettings;
  onChange: (fields: Partial<AppSettings["processing"]>) => void;
};

export function ProcessingCard({ settings, onChange }: ProcessingCardProps) {
  const { processing } = settings;
  return (
    <Card caption="PROCESSING" title="Chất lượng video xuất ra">
      <div className="settings-card-body">
        <Select
          label="Ghép hai camera thế nào"
          value={processing.layout}
          options={layoutOptions}
          helper={layoutHelp(settings)}
          onSelect={(layout) => onChange({ layout })}
        />
        <Select
          label="Độ nét video"
          value={String(processing.crf)}
          options={crfChoices(processing.crf)}
          helper={crfHelp(processing.crf)}
          onSelect={(crf) => onChange({ crf: Number(crf) })}
        />
        <Select
          label="Tốc độ ghép video"
          value={processing.preset.trim()}
          options={presetChoices(processing.preset)}
          helper="Ghép chậm hơn thì file nhẹ hơn ở cùng độ nét. Máy yếu hoặc nhiều bàn nên chọn nhanh."
          onSelect={(preset) => onChange({ preset })}
        />
        <Select
          label="Làm nét khi ghép"
          value={processing.enhance}
          options={enhanceOptions}
          helper="Khử nhiễu rồi làm nét viền. Giúp đọc mã vận đơn rõ hơn ở camera độ phân giải thấp."
          onSelect={(enhance) => onChange({ enhance })}
        />
        <Select
          label="Nâng độ phân giải"
          value={upscaleValue(processing.upscaleToHeight)}
          options={upscaleOptions}
          helper="Phóng to không tạo thêm chi tiết, chỉ giúp dễ xem trên màn hình lớn. Ghép sẽ lâu hơn."
          onSelect={(height) => onChange({ upscaleToHeight: height === "" ? null : Number(height) })}
        />
      </div>
    </Card>
  );
}
