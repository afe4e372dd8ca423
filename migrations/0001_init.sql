CREATE TABLE employees (
    id TEXT PRIMARY KEY,
    employee_code TEXT NOT NULL UNIQUE,
    full_name TEXT NOT NULL,
    pin_hash TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('packer', 'manager', 'admin')),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL
);

CREATE TABLE packing_sessions (
    id TEXT PRIMARY KEY,
    request_id TEXT NOT NULL UNIQUE,
    tracking_code TEXT NOT NULL,
    order_code TEXT,
    employee_code TEXT NOT NULL,
    workstation_code TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('Draft', 'Validating', 'Ready', 'Starting', 'Recording', 'Stopping', 'Processing', 'Completed', 'ValidationFailed', 'StartFailed', 'ProcessingFailed', 'Interrupted', 'CameraError', 'DiskFull', 'Cancelled')),
    started_at TEXT NOT NULL,
    ended_at TEXT,
    camera1_source_path TEXT,
    camera2_source_path TEXT,
    final_video_path TEXT,
    duration_ms INTEGER,
    file_size_bytes INTEGER,
    storage_status TEXT NOT NULL DEFAULT 'Local' CHECK (storage_status IN ('Local', 'Uploaded', 'Missing', 'Deleted')),
    is_protected INTEGER NOT NULL DEFAULT 0 CHECK (is_protected IN (0, 1)),
    error_code TEXT,
    error_message TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(employee_code) REFERENCES employees(employee_code)
);

CREATE TABLE processing_jobs (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    job_type TEXT NOT NULL DEFAULT 'merge' CHECK (job_type = 'merge'),
    status TEXT NOT NULL CHECK (status IN ('PENDING', 'RUNNING', 'SUCCEEDED', 'FAILED')),
    attempts INTEGER NOT NULL DEFAULT 0 CHECK (attempts >= 0),
    started_at TEXT,
    finished_at TEXT,
    error_code TEXT,
    error_message TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(session_id) REFERENCES packing_sessions(id)
);

CREATE TABLE audit_events (
    id TEXT PRIMARY KEY,
    actor_employee_code TEXT,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT,
    details_json TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY(actor_employee_code) REFERENCES employees(employee_code)
);

CREATE INDEX ix_sessions_tracking ON packing_sessions(tracking_code);
CREATE INDEX ix_sessions_started ON packing_sessions(started_at DESC);
CREATE INDEX ix_sessions_employee_started ON packing_sessions(employee_code, started_at DESC);
CREATE INDEX ix_sessions_status ON packing_sessions(status);
CREATE INDEX ix_sessions_workstation_status ON packing_sessions(workstation_code, status);
CREATE INDEX ix_jobs_status_attempts ON processing_jobs(status, attempts);
