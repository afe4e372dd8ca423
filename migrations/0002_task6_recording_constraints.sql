CREATE UNIQUE INDEX ux_sessions_one_active_workstation
    ON packing_sessions(workstation_code)
    WHERE status IN ('Starting', 'Recording', 'Stopping');

ALTER TABLE processing_jobs RENAME TO processing_jobs_old;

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

INSERT INTO processing_jobs (
    id, session_id, job_type, status, attempts, started_at, finished_at,
    error_code, error_message, created_at, updated_at
)
SELECT
    id, session_id, job_type, upper(status), attempts, started_at, finished_at,
    error_code, error_message, created_at, updated_at
FROM processing_jobs_old;

DROP TABLE processing_jobs_old;

CREATE INDEX ix_jobs_status_attempts ON processing_jobs(status, attempts);
