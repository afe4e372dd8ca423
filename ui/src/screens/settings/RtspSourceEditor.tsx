// The address of an RTSP camera: the field itself, its transport, and a
// builder that composes the address from the camera's brand, host and login.

import { useEffect, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { CameraSource } from "../../api/types";
import { TextField } from "../../components/Field";
import { Select } from "../../components/Select";
import { rtspBrandOptions, transportOptions } from "./options";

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
