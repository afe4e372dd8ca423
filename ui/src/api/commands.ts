// One thin wrapper per command of the core. Each passes its argument object
// to the shell unchanged and hands back the shell's answer unchanged: no
// retry, no time limit, no caching. Keys whose value is undefined are left
// out on the way (that is how optional fields are omitted).

import { invoke } from "../shell";
import type {
  ActiveSession,
  AppSettings,
  BootstrapStatus,
  CameraDevice,
  CameraMode,
  CameraModeList,
  CameraSource,
  CleanupReport,
  CreateFirstAdminRequest,
  Dashboard,
  EmployeeListItem,
  LoginRequest,
  MarketplaceOrder,
  OrderImportResult,
  RecordingPreview,
  RecoveryReport,
  RtspUrlRequest,
  RuntimeSettings,
  SaveEmployeeRequest,
  ScannedTrackingCode,
  SearchSessionsRequest,
  SessionPage,
  SignedInEmployee,
  SourceTestResult,
  StartRecordingRequest,
  StopRecordingRequest,
  StorageRootsCheck,
} from "./types";

export const commandApi = {
  getBootstrapStatus: () => invoke<BootstrapStatus>("get_bootstrap_status"),
  loginEmployee: (request: LoginRequest) =>
    invoke<SignedInEmployee>("login_employee", { request }),
  createFirstAdmin: (request: CreateFirstAdminRequest) =>
    invoke<SignedInEmployee>("create_first_admin", { request }),
  listEmployees: () => invoke<EmployeeListItem[]>("list_employees"),
  saveEmployee: (request: SaveEmployeeRequest, creating: boolean) =>
    invoke<EmployeeListItem>("save_employee", { request, creating }),
  getSettings: () => invoke<AppSettings>("get_settings"),
  getRuntimeSettings: () => invoke<RuntimeSettings>("get_runtime_settings"),
  validateStorageRoots: (settings: AppSettings) =>
    invoke<StorageRootsCheck>("validate_storage_roots", { settings }),
  saveSettings: (settings: AppSettings) => invoke<null>("save_settings", { settings }),
  backupDatabaseFile: () => invoke<string>("backup_database_file"),
  restartApp: () => invoke<null>("restart_app"),
  runRecovery: () => invoke<RecoveryReport>("run_recovery"),
  listCameras: () => invoke<CameraDevice[]>("list_cameras"),
  probeCamera: (deviceName: string) => invoke<CameraModeList>("probe_camera", { deviceName }),
  validateCameraMode: (deviceName: string, mode: CameraMode) =>
    invoke<null>("validate_camera_mode", { deviceName, mode }),
  testCameraSource: (source: CameraSource, width: number, height: number, fps: number) =>
    invoke<SourceTestResult>("test_camera_source", { source, width, height, fps }),
  buildRtspUrl: (request: RtspUrlRequest) => invoke<string>("build_rtsp_url", { request }),
  scanTrackingQr: (workstationCode: string) =>
    invoke<ScannedTrackingCode>("scan_tracking_qr", { workstationCode }),
  startRecording: (request: StartRecordingRequest) =>
    invoke<ActiveSession>("start_recording", { request }),
  stopRecording: (request: StopRecordingRequest) =>
    invoke<ActiveSession>("stop_recording", { request }),
  getActiveSessions: () => invoke<ActiveSession[]>("get_active_sessions"),
  getRecordingPreview: (sessionId: string, cameraId: "cam1" | "cam2") =>
    invoke<RecordingPreview>("get_recording_preview", { sessionId, cameraId }),
  searchSessions: (request: SearchSessionsRequest) =>
    invoke<SessionPage>("search_sessions", { request }),
  protectSession: (sessionId: string, isProtected: boolean) =>
    invoke<null>("protect_session", { sessionId, protected: isProtected }),
  openSessionVideo: (sessionId: string) => invoke<null>("open_session_video", { sessionId }),
  openSessionFolder: (sessionId: string) => invoke<null>("open_session_folder", { sessionId }),
  retryProcessing: (sessionId: string) => invoke<null>("retry_processing", { sessionId }),
  getDashboard: (rangeDays: number) => invoke<Dashboard>("get_dashboard", { rangeDays }),
  importOrders: (path: string) => invoke<OrderImportResult>("import_orders", { path }),
  findOrder: (trackingCode: string) =>
    invoke<MarketplaceOrder | null>("find_order", { trackingCode }),
  cleanupStorage: () => invoke<CleanupReport>("cleanup_storage"),
};

/** The text a screen shows for a rejected command. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error === null || typeof error !== "object") return "Có lỗi không xác định.";
  const { message, code } = error as { message?: unknown; code?: unknown };
  if (typeof message === "string" && message) return message;
  if (typeof code === "string" && code) return code;
  return "Không thể hoàn thành thao tác.";
}
