// One camera slot of a workstation: its switch, the USB device and mode or
// the RTSP address with its builder, and the camera test.

import type { CameraMode, CameraSettings } from "../../api/types";
import { LoadingButton } from "../../components/Loader";
import { Select } from "../../components/Select";
import { cameraModeKey, findMatchingMode, isCameraValid, modeOption } from "./model";
import { sourceKindOptions } from "./options";
import { RtspSourceEditor } from "./RtspSourceEditor";

export type TestView = { frame?: string; status?: string; running: boolean };

export type CameraBlockProps = {
  number: number;
  camera: CameraSettings;
  busy: boolean;
  devices: readonly string[];
  devicesError: string | null;
  deviceUser: (name: string) => string | null;
  modesByDevice: Readonly<Record<string, CameraMode[] | undefined>>;
  probing: Readonly<Record<string, boolean | undefined>>;
  test: TestView;
  anyDuplicate: boolean;
  onChange: (fields: Partial<CameraSettings>) => void;
  onKind: (kind: string) => void;
  onDevice: (name: string) => void;
  onMode: (deviceName: string, key: string) => void;
  onTest: () => void;
  onError: (text: string) => void;
};

export function CameraBlock(props: CameraBlockProps) {
  const { number, camera, busy, test, onChange } = props;
  const { source, enabled } = camera;
  const off = !enabled;
  const valid = isCameraValid(camera, props.modesByDevice);
  const modes = source.kind === "usb" ? props.modesByDevice[source.deviceName] : undefined;
  const testable = source.kind === "rtsp" ? valid : findMatchingMode(camera, modes) !== undefined;
  const rtsp = source.kind === "rtsp";

  return (
    <section className="camera-settings-block" aria-label={`Camera ${number}`}>
      <div className="camera-settings-title">
        <span className="camera-label">CAMERA {number}</span>
        <label className="switch-row">
          <input type="checkbox" checked={enabled} onChange={(event) => onChange({ enabled: event.target.checked })} />
          {enabled ? "Đang bật" : "Đang tắt"}
        </label>
      </div>
      <Select
        label="Loại camera"
        value={source.kind}
        options={sourceKindOptions}
        disabled={busy || off}
        onSelect={props.onKind}
      />
      {source.kind === "usb" ? (
        <UsbFields {...props} deviceName={source.deviceName} modes={modes} />
      ) : (
        <RtspSourceEditor
          source={source}
          disabled={busy || off}
          resolution={`${camera.width} × ${camera.height}`}
          onChange={(next) => onChange({ source: next })}
          onError={props.onError}
        />
      )}
      <LoadingButton
        type="button"
        className="secondary full-width"
        loading={test.running}
        loadingLabel={rtsp ? "Đang kết nối…" : "Đang kiểm tra…"}
        disabled={busy || off || !testable || props.anyDuplicate}
        onClick={props.onTest}
      >
        {rtsp ? "Thử kết nối camera IP" : "Kiểm tra camera (3 giây)"}
      </LoadingButton>
      {test.status ? <p className="camera-test-status">{test.status}</p> : null}
      {test.frame ? (
        <img className="test-frame" src={test.frame} alt="Ảnh kiểm tra camera" />
      ) : (
        <div className="camera-test-placeholder">
          <span>{enabled ? "Chưa có ảnh kiểm tra" : "Camera đang tắt"}</span>
          <small>Kiểm tra chạy ẩn, không mở terminal.</small>
        </div>
      )}
      {enabled && !valid ? (
        <p className="error">
          {rtsp
            ? "Nhập đường dẫn RTSP hợp lệ (bắt đầu bằng rtsp://) trước khi lưu."
            : "Chọn thiết bị và mode được phát hiện trước khi lưu."}
        </p>
      ) : null}
    </section>
  );
}

function UsbFields({
  camera,
  busy,
  devices,
  devicesError,
  deviceUser,
  probing,
  deviceName,
  modes,
  onDevice,
  onMode,
}: CameraBlockProps & { deviceName: string; modes: CameraMode[] | undefined }) {
  const off = !camera.enabled;
  const matching = findMatchingMode(camera, modes);
  const modePlaceholder = probing[deviceName]
    ? "Đang đọc mode camera…"
    : !modes || modes.length === 0
      ? "Chưa có mode khả dụng"
      : "Chọn mode camera";
  return (
    <>
      <Select
        label="Thiết bị"
        value={deviceName}
        placeholder="Chọn camera khả dụng"
        options={devices.map((name) => {
          const user = deviceUser(name);
          return user === null
            ? { value: name, label: name }
            : { value: name, label: name, disabled: true, hint: `Đang dùng ở bàn ${user}` };
        })}
        error={devicesError ?? undefined}
        disabled={busy || off}
        onSelect={onDevice}
      />
      <Select
        label="Độ phân giải / FPS"
        mono
        value={matching ? cameraModeKey(matching) : ""}
        options={(modes ?? []).map(modeOption)}
        placeholder={modePlaceholder}
        disabled={busy || off || !deviceName || !modes || modes.length === 0}
        onSelect={(key) => onMode(deviceName, key)}
      />
    </>
  );
}
