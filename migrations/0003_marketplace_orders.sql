-- Orders imported from a marketplace export so a scanned label can show what should be in the box.
CREATE TABLE marketplace_orders (
    tracking_code TEXT PRIMARY KEY,
    order_code TEXT,
    order_status TEXT,
    shipping_status TEXT,
    buyer_name TEXT,
    channel TEXT,
    imported_at TEXT NOT NULL,
    source_file TEXT NOT NULL
);

CREATE INDEX ix_marketplace_orders_order_code ON marketplace_orders(order_code);

CREATE TABLE marketplace_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tracking_code TEXT NOT NULL,
    product_name TEXT NOT NULL,
    variation TEXT,
    sku TEXT,
    quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity > 0),
    FOREIGN KEY(tracking_code) REFERENCES marketplace_orders(tracking_code) ON DELETE CASCADE
);

CREATE INDEX ix_marketplace_order_items_tracking ON marketplace_order_items(tracking_code);
