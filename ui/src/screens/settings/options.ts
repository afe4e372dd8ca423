// The option tables of the settings page's selects, and the choices and
// helper lines that depend on the value saved before.

import type { AppSettings } from "../../api/types";
import type { SelectOption } from "../../components/Select";

export const sourceKindOptions: readonly SelectOption[] = [
  { value: "usb", label: "Camera USB / Webcam", hint: "Cắm thẳng vào máy này" },
  { value: "rtsp", label: "Camera IP (RTSP)", hint: "Camera an ninh, camera WiFi, đầu ghi NVR" },
];

export const transportOptions: readonly SelectOption[] = [
  { value: "tcp", label: "TCP", hint: "Nên dùng. Không vỡ hình khi mạng chập." },
  { value: "udp", label: "UDP", hint: "Chỉ dùng khi camera từ chối TCP." },
];

export const rtspBrandOptions: readonly SelectOption[] = [
  { value: "hikvision", label: "Hikvision" },
  { value: "dahua", label: "Dahua" },
  { value: "imou", label: "Imou" },
  { value: "tplink", label: "TP-Link / Tapo" },
  { value: "reolink", label: "Reolink" },
  { value: "uniview", label: "Uniview" },
  { value: "khac", label: "Hãng khác — tự nhập đường dẫn" },
];

export const layoutOptions: readonly SelectOption[] = [
  {
    value: "pip",
    label: "Camera phụ lồng trong góc",
    hint: "Video chính là camera 1, camera 2 thu nhỏ ở góc dưới bên phải",
  },
  { value: "side_by_side", label: "Hai camera đặt cạnh nhau", hint: "Chia đôi khung hình, mỗi camera một nửa" },
];

export const crfOptions: readonly SelectOption[] = [
  { value: "23", label: "Nét cao", hint: "Đọc được chữ nhỏ trên tem. File nặng nhất." },
  { value: "27", label: "Cân bằng", hint: "Đủ nét để đối chiếu hàng. Phù hợp phần lớn shop." },
  { value: "30", label: "Tiết kiệm dung lượng", hint: "Nhẹ hơn khoảng một phần ba so với Cân bằng." },
  { value: "34", label: "Rất tiết kiệm", hint: "Nhẹ nhất, hình có thể nhòe khi hàng chuyển động nhanh." },
];

export const presetOptions: readonly SelectOption[] = [
  { value: "ultrafast", label: "Rất nhanh", hint: "Ghép xong gần như tức thì, file nặng hơn" },
  { value: "veryfast", label: "Nhanh", hint: "Mặc định, cân bằng giữa thời gian ghép và dung lượng" },
  { value: "fast", label: "Vừa", hint: "Chậm hơn một chút, file nhẹ hơn" },
  { value: "medium", label: "Chậm", hint: "File nhẹ nhất, tốn CPU nhất. Không nên dùng khi chạy nhiều bàn." },
];

export const enhanceOptions: readonly SelectOption[] = [
  { value: "off", label: "Không xử lý", hint: "Giữ nguyên ảnh camera. Nhanh nhất khi ghép." },
  { value: "light", label: "Nhẹ", hint: "Khử nhiễu nhẹ rồi làm nét. Hợp với phòng đủ sáng." },
  { value: "medium", label: "Vừa", hint: "Mặc định nên dùng. Chữ trên tem rõ hơn rõ rệt." },
  { value: "strong", label: "Mạnh", hint: "Cho bàn thiếu sáng. Ghép chậm hơn và ảnh có thể hơi bệt." },
];

export const upscaleOptions: readonly SelectOption[] = [
  { value: "", label: "Giữ nguyên độ phân giải camera", hint: "Không phóng to, file nhẹ nhất" },
  { value: "1080", label: "Phóng lên 1080p", hint: "Chữ to hơn trên màn hình lớn" },
  { value: "1440", label: "Phóng lên 1440p", hint: "File nặng hơn nhiều" },
];

const SAVED_BEFORE = "Giá trị đã lưu từ trước";

/** The CRF choices, with the saved value added when it is none of the four. */
export function crfChoices(crf: number): SelectOption[] {
  const value = String(crf);
  if (crfOptions.some((option) => option.value === value)) return [...crfOptions];
  return [...crfOptions, { value, label: `Tùy chỉnh (CRF ${value})`, hint: SAVED_BEFORE }];
}

/** The preset choices, with the trimmed saved value added when it is none of the four. */
export function presetChoices(preset: string): SelectOption[] {
  const value = preset.trim();
  if (presetOptions.some((option) => option.value === value)) return [...presetOptions];
  return [...presetOptions, { value, label: `Tùy chỉnh (${value})`, hint: SAVED_BEFORE }];
}

export function layoutHelp(settings: AppSettings): string {
  return settings.workstations.some((workstation) => workstation.camera1.enabled && workstation.camera2.enabled)
    ? "Chỉ áp dụng cho bàn có bật cả hai camera."
    : "Hiện chưa bàn nào bật camera 2 nên lựa chọn này chưa có tác dụng.";
}

export function crfHelp(crf: number): string {
  const chosen = crfChoices(crf).find((option) => option.value === String(crf));
  return `Nét hơn thì file nặng hơn. ${chosen?.hint ?? ""}`;
}

/** The value the upscale select shows: empty stands for "keep the camera's size". */
export function upscaleValue(height: number | null): string {
  return height === null || height === 0 ? "" : String(height);
}
