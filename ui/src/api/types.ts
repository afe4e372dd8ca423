// The records that cross the boundary to the core, as the core writes them.
// Optional keys are left out of the JSON when absent, unless noted as null.

export type EmployeeRole = "packer" | "manager" | "admin";

export type CommandError = { code: string; message: string; recoverable: boolean };

export type BootstrapStatus = { adminReady: boolean };
export type LoginRequest = { employeeCode: string; pin: string };
export type CreateFirstAdminRequest = { employeeCode: string; fullName: string; pin: string };
export type SignedInEmployee = { employeeCode: string; fullName: string; role: string };

export type EmployeeListItem = {
  employeeCode: string;
  fullName: string;
  role: string;
  isActive: boolean;
  createdAt: string;
  totalSessions: number;
  completedSessions: number;
  failedSessions: number;
  totalVideoBytes: number;
  lastSessionAt?: string | null;
};

export type SaveEmployeeRequest = {
  employeeCode: string;
  fullName: string;
  role: string;
  isActive: boolean;
  pin?: string;
};

export type RtspTransport = "tcp" | "udp";
export type CameraSource =
  | { kind: "usb"; deviceName: string }
  | { kind: "rtsp"; url: string; transport?: RtspTransport };

export type CameraSettings = {
  enabled: boolean;
  source: CameraSource;
  width: number;
  height: number;
  fps: number;
};

export type Workstation = { code: string; camera1: CameraSettings; camera2: CameraSettings };

export type StorageSettings = {
  tempRoot: string;
  videoRoot: string;
  minFreeSpaceGb: number;
  retentionDays: number;
};

export type ProcessingSettings = {
  layout: "pip" | "side_by_side" | string;
  concurrency: number;
  crf: number;
  preset: string;
  enhance: string;
  upscaleToHeight: number | null;
};

export type AppSettings = {
  workstations: Workstation[];
  storage: StorageSettings;
  processing: ProcessingSettings;
};

export type RuntimeSettings = { settings: AppSettings; needsRestart: boolean };

export type StorageRootsCheck = {
  tempRoot: string;
  videoRoot: string;
  tempFreeBytes: number;
  videoFreeBytes: number;
};

export type RecoveryReport = {
  interruptedSessions: number;
  requeuedJobs: number;
  recoveredFiles: number;
};

export type CameraDevice = { name: string };
export type CameraMode = { width: number; height: number; fps: number; format: string };
export type CameraModeList = { deviceName: string; modes: CameraMode[] };
export type SourceTestResult = { frameDataUrl: string; width: number; height: number; codec: string };

export type RtspUrlRequest = {
  brand: string;
  host: string;
  port: number;
  username: string;
  password: string;
  subStream: boolean;
};

export type ScannedTrackingCode = { trackingCode?: string | null };

export type StartRecordingRequest = {
  requestId: string;
  trackingCode: string;
  orderCode?: string;
  employeeCode: string;
  workstationCode: string;
};

export type StopRecordingRequest = { sessionId: string };

export type ActiveSession = {
  id: string;
  trackingCode: string;
  orderCode?: string;
  workstationCode: string;
  status: string;
  startedAt: string;
  elapsedSeconds: number;
  finalVideoPath?: string;
  errorCode?: string;
  errorMessage?: string;
};

export type RecordingStatusEvent = { sessionId: string; status: string; message: string };

export type RecordingPreview = { path: string } | null;

export type SearchSessionsRequest = {
  trackingCode?: string;
  employeeCode?: string;
  workstationCode?: string;
  status?: string;
  from?: string;
  to?: string;
  page: number;
  pageSize: number;
};

export type SessionListItem = {
  id: string;
  trackingCode: string;
  employeeCode: string;
  workstationCode: string;
  status: string;
  startedAt: string;
  endedAt: string | null;
  hasFinalVideo: boolean;
  durationMs: number | null;
  fileSizeBytes: number | null;
  storageStatus: string;
  isProtected: boolean;
};

export type SessionPage = {
  items: SessionListItem[];
  page: number;
  pageSize: number;
  total: number;
};

export type DashboardDay = { date: string; total: number; completed: number; failed: number };
export type DashboardWorkstation = {
  workstationCode: string;
  total: number;
  completed: number;
  failed: number;
  lastAt?: string | null;
};
export type DashboardEmployee = {
  employeeCode: string;
  fullName: string;
  total: number;
  completed: number;
};
export type DashboardRecentSession = {
  id: string;
  trackingCode: string;
  workstationCode: string;
  employeeCode: string;
  status: string;
  startedAt: string;
  fileSizeBytes?: number | null;
};

export type Dashboard = {
  rangeDays: number;
  todayTotal: number;
  todayCompleted: number;
  todayFailed: number;
  activeNow: number;
  rangeTotal: number;
  rangeCompleted: number;
  rangeFailed: number;
  videoBytes: number;
  daily: DashboardDay[];
  byWorkstation: DashboardWorkstation[];
  topEmployees: DashboardEmployee[];
  recent: DashboardRecentSession[];
};

export type MarketplaceOrderItem = {
  productName: string;
  variation?: string | null;
  sku?: string | null;
  quantity: number;
};

export type MarketplaceOrder = {
  trackingCode: string;
  orderCode?: string | null;
  orderStatus?: string | null;
  shippingStatus?: string | null;
  buyerName?: string | null;
  channel?: string | null;
  items: MarketplaceOrderItem[];
};

export type OrderImportResult = {
  orders: number;
  items: number;
  skippedRows: number;
  sourceFile: string;
};

export type CleanupReport = { deleted: number; missing: number; skipped: number };
