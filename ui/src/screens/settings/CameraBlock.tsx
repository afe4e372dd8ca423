// One camera slot of a workstation: its switch, the USB device and mode or
// the RTSP address with its builder, and the camera test.

import { useEffect, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { CameraMode, CameraSettings, CameraSource } from "../../api/types";
import { TextField } from "../../components/Field";
import { LoadingButton } from "../../components/Loader";
import { Select } from "../../components/Select";
import {
  cameraModeKey,
  findMatchingMode,
  isCameraValid,
  modeOption,
  rtspBrandOptions,
  sourceKindOptions,
  transportOptions,
} from "./model";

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

type RtspEditorProps = {
  source: Extract<CameraSource, { kind: "rtsp" }>;
  disabled: boolean;
  resolution: string;
  onChange: (source: CameraSource) => void;
  onError: (text: string) => void;
};

/** The address field, its transport and a builder that composes the address by brand. */
export function RtspSourceEditor({ source, disabled, resolution, onChange, onError }: RtspEditorProps) {
  const [brand, setBrand] = useState("hikvision");
  const [host, setHost] = useState("");
  const [port, setPort] = useState("554");
  const [username, setUsername] = useState("admin");
  const [password, setPassword] = useState("");
  const [subStream, setSubStream] = useState(true);
  const empty = source.url === "";
  const [open, setOpen] = useState(empty);

  // The builder is offered while there is no address, and folds once one arrives.
  useEffect(() => setOpen(empty), [empty]);

  const build = async () => {
    if (!host.trim()) {
      onError("Nhập địa chỉ IP của camera trước khi tạo đường dẫn.");
      return;
    }
    const number = Number(port);
    try {
      const url = await commandApi.buildRtspUrl({
        brand,
        host: host.trim(),
        port: number === 0 || Number.isNaN(number) ? 554 : number,
        username,
        password,
        subStream,
      });
      onChange({ ...source, url });
    } catch (error) {
      onError(errorText(error));
    }
  };

  return (
    <>
      <TextField
        label="Đường dẫn RTSP"
        mono
        value={source.url}
        placeholder="rtsp://admin:matkhau@192.168.1.64:554/Streaming/Channels/102"
        helper={`Độ phân giải hiện lưu: ${resolution}. Bấm thử kết nối để cập nhật theo camera.`}
        disabled={disabled}
        onChange={(event) => onChange({ ...source, url: event.target.value })}
      />
      <Select
        label="Giao thức truyền"
        value={source.transport ?? "tcp"}
        options={transportOptions}
        disabled={disabled}
        onSelect={(value) => onChange({ ...source, transport: value === "udp" ? "udp" : "tcp" })}
      />
      <details
        className="rtsp-builder"
        open={open}
        onToggle={(event) => setOpen((event.currentTarget as HTMLDetailsElement).open)}
      >
        <summary>Chưa biết đường dẫn? Tạo theo hãng camera</summary>
        <div className="rtsp-builder-body">
          <Select label="Hãng camera" value={brand} options={rtspBrandOptions} disabled={disabled} onSelect={setBrand} />
          <TextField
            label="Địa chỉ IP camera"
            mono
            value={host}
            placeholder="192.168.1.64"
            disabled={disabled}
            onChange={(event) => setHost(event.target.value)}
          />
          <TextField
            label="Cổng"
            mono
            type="number"
            min="1"
            max="65535"
            value={port}
            disabled={disabled}
            onChange={(event) => setPort(event.target.value)}
          />
          <TextField
            label="Tên đăng nhập"
            value={username}
            disabled={disabled}
            onChange={(event) => setUsername(event.target.value)}
          />
          <TextField
            label="Mật khẩu"
            type="password"
            value={password}
            disabled={disabled}
            onChange={(event) => setPassword(event.target.value)}
          />
          <label className="switch-row">
            <input
              type="checkbox"
              checked={subStream}
              disabled={disabled}
              onChange={(event) => setSubStream(event.target.checked)}
            />
            Dùng luồng phụ (nhẹ mạng, đủ nét để đối chiếu)
          </label>
          <button type="button" className="secondary full-width" disabled={disabled} onClick={() => void build()}>
            Tạo đường dẫn
          </button>
          <p className="field-help">Mật khẩu chỉ được ghép vào đường dẫn ở trên, không lưu riêng.</p>
        </div>
      </details>
    </>
  );
}
