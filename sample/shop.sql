-- shop.sql - the bundled sample database: a small shop with customers,
-- their orders and the items of each order.  The build turns this text into
-- shop.db; `ketrand -h -l scott/tiger@build/default/shop.db orders` then
-- describes the ORDERS table.
--
-- The column types are written as on the vendor's database, so that the
-- data dictionary reports them exactly as it would there.

CREATE TABLE customers (
  customer_id   NUMBER(10)    NOT NULL PRIMARY KEY,
  name          VARCHAR2(40)  NOT NULL,
  email         VARCHAR2(100),
  country_code  CHAR(2),
  credit_limit  NUMBER(9,2),
  joined        DATE          NOT NULL,
  last_seen     TIMESTAMP(3),
  notes         CLOB
);

CREATE TABLE orders (
  order_id               NUMBER(10)    NOT NULL,
  customer_name          VARCHAR2(40),
  amount                 NUMBER(12,2),
  quantity               NUMBER,
  created                DATE          NOT NULL,
  delivery_instructions  VARCHAR2(200)
);

CREATE TABLE products (
  product_id   NUMBER(8)      NOT NULL PRIMARY KEY,
  sku          VARCHAR2(20)   NOT NULL,
  title        NVARCHAR2(80),
  unit_price   NUMBER(10,2)   NOT NULL,
  weight_kg    FLOAT(24),
  stock        INTEGER,
  rounded_to   NUMBER(6,-2),
  picture      BLOB
);

CREATE TABLE order_items (
  order_id     NUMBER(10)     NOT NULL,
  line_no      NUMBER(3)      NOT NULL,
  product_id   NUMBER(8)      NOT NULL,
  quantity     NUMBER(6)      NOT NULL,
  unit_price   NUMBER(10,2),
  discount     BINARY_DOUBLE,
  PRIMARY KEY (order_id, line_no)
);

CREATE VIEW order_totals AS
  SELECT o.order_id, o.customer_name, o.created, sum(i.quantity * i.unit_price) AS total
    FROM orders o JOIN order_items i ON i.order_id = o.order_id
   GROUP BY o.order_id, o.customer_name, o.created;

INSERT INTO customers VALUES
  (1, 'Ada Lovelace', 'ada@example.org', 'GB', 5000, '2023-03-01', '2024-05-02 10:15:00.250', NULL),
  (2, 'Grace Hopper', 'grace@example.org', 'US', 12000.5, '2022-11-20', NULL, 'prefers email'),
  (3, 'Konrad Zuse', NULL, 'DE', NULL, '2024-01-09', '2024-06-30 08:00:00.000', NULL);

INSERT INTO orders VALUES
  (1001, 'Ada Lovelace', 129.90, 3, '2024-05-02 10:20:00', 'Leave with the neighbour'),
  (1002, 'Grace Hopper', 12.50, 1, '2024-05-03 16:45:00', NULL),
  (1003, 'Konrad Zuse', 980.00, 12, '2024-06-30 08:05:00', 'Ring twice'),
  (1004, NULL, NULL, NULL, '2024-07-01 09:00:00', NULL);

INSERT INTO products VALUES
  (501, 'PEN-BLUE', 'Blue pen', 1.20, 0.01, 800, 1200, NULL),
  (502, 'NOTE-A5', 'Notebook A5', 4.50, 0.25, 120, 500, NULL),
  (503, 'LAMP-01', 'Desk lamp', 35.00, 1.8, 14, 3500, NULL);

INSERT INTO order_items VALUES
  (1001, 1, 501, 10, 1.20, NULL),
  (1001, 2, 503, 3, 35.00, 0.05),
  (1002, 1, 502, 1, 4.50, NULL),
  (1003, 1, 503, 28, 35.00, 0.10);
