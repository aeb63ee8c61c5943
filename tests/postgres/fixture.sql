-- fixture.sql - the tables of the PostgreSQL tests, made once per run by
-- pg_fixture.sh in the database shop as its administrator.  Every test
-- only reads them, so the tests may run side by side.
--
--   scott   reads every table below but secret_t; may write scratch_t
--           (only the read-only session stops it)
--   reader  no TEMP, no CREATE; reads orders only, one column of colpriv_t

-- The example table of the column report.
CREATE TABLE orders (
  order_id numeric(10) PRIMARY KEY,
  customer_name varchar(40),
  amount numeric(12,2),
  quantity numeric,
  created date NOT NULL,
  delivery_instructions varchar(200)
);
INSERT INTO orders VALUES (1, 'Ann', 12.50, 3, DATE '2024-02-29', 'leave at the door');

-- Two schemas, each with a table of the same name; archive's lost a
-- column, so the remaining ones move up.
CREATE SCHEMA sales;
CREATE SCHEMA archive;
CREATE TABLE sales.dup_table (s_id integer NOT NULL, s_name varchar(10), s_when date);
CREATE TABLE archive.dup_table (a_id bigint, a_gone text, a_note text NOT NULL);
ALTER TABLE archive.dup_table DROP COLUMN a_gone;
ALTER TABLE archive.dup_table ADD COLUMN a_extra char(2);

-- One column of every type the dictionary maps.
CREATE TABLE types_t (
  c_smallint smallint,
  c_integer integer,
  c_bigint bigint,
  c_num_ps numeric(8,3),
  c_num_p numeric(6),
  c_num_neg numeric(5,-2),
  c_numeric numeric,
  c_real real,
  c_double double precision,
  c_varchar varchar(25),
  c_char char(3),
  c_char1 char,
  c_varchar_any varchar,
  c_text text,
  c_bytea bytea,
  c_date date,
  c_ts timestamp,
  c_ts0 timestamp(0),
  c_ts3 timestamp(3),
  c_tstz timestamptz,
  c_tstz2 timestamp(2) with time zone,
  c_uuid uuid,
  c_bool boolean,
  c_time time,
  c_interval interval,
  c_jsonb jsonb,
  c_intarr integer[],
  c_money money
);

-- 120 columns: c001 to c120, cycling through four types.
DO $$
DECLARE
  ddl text := 'CREATE TABLE wide_t (';
BEGIN
  FOR i IN 1..120 LOOP
    ddl := ddl || format('c%s %s%s', lpad(i::text, 3, '0'),
                         (ARRAY['integer', 'varchar(30)', 'numeric(9,2)', 'date'])[1 + i % 4],
                         CASE WHEN i % 7 = 0 THEN ' NOT NULL' ELSE '' END)
               || CASE WHEN i < 120 THEN ', ' ELSE ')' END;
  END LOOP;
  EXECUTE ddl;
END
$$;

-- Quoted names: stored as typed, so only lower-case ones are upper-cased.
CREATE TABLE "MIXED_TABLE" ("MixedCol" integer, lower_col text, "UPPER_COL" date,
                            "with space" varchar(5) NOT NULL);
CREATE TABLE "Mixed" (id integer);

-- Every kind of relation the dictionary lists, and two it does not.
CREATE VIEW kinds_view AS SELECT order_id, created FROM orders;
CREATE MATERIALIZED VIEW kinds_matview AS SELECT order_id FROM orders;
CREATE FOREIGN DATA WRAPPER kinds_fdw;
CREATE SERVER kinds_server FOREIGN DATA WRAPPER kinds_fdw;
CREATE FOREIGN TABLE kinds_foreign (f_id integer) SERVER kinds_server;
CREATE TABLE kinds_parted (p_id integer NOT NULL, p_day date) PARTITION BY RANGE (p_day);
CREATE TABLE kinds_part_2024 PARTITION OF kinds_parted
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE SEQUENCE kinds_seq;
CREATE TYPE kinds_composite AS (x integer);
CREATE INDEX kinds_index ON orders (created);

-- Domains (over a type with a modifier, over another domain, three deep)
-- and user-defined types, quoted and not.
CREATE DOMAIN price AS numeric(10,2);
CREATE DOMAIN sale_price AS price CHECK (VALUE >= 0);
CREATE DOMAIN list_price AS sale_price;
CREATE DOMAIN short_name AS varchar(20);
CREATE DOMAIN code AS char(3);
CREATE DOMAIN note AS text;
CREATE DOMAIN "Qty" AS integer;
CREATE DOMAIN stamp AS timestamp(3);
CREATE DOMAIN int_list AS integer[];
CREATE TYPE "Mixed Enum" AS ENUM ('a', 'b');
CREATE TYPE mood AS ENUM ('sad', 'ok');
CREATE DOMAIN feeling AS mood;
CREATE TYPE pair AS (x integer, y integer);
CREATE TABLE domains_t (
  d_price price,
  d_sale sale_price,
  d_list list_price NOT NULL,
  d_name short_name,
  d_code code,
  d_note note,
  d_qty "Qty",
  d_stamp stamp,
  d_ints int_list,
  d_mixed "Mixed Enum",
  d_mood mood,
  d_feeling feeling,
  d_moods mood[],
  d_pair pair
);

-- Real schemas with tables named like information_schema's views: a DNS
-- server's domains, a monitoring system's triggers.
CREATE SCHEMA dns;
CREATE TABLE dns.domains (id integer NOT NULL, name varchar(255) NOT NULL, type varchar(6));
CREATE SCHEMA monitoring;
CREATE TABLE monitoring."TRIGGERS" (triggerid bigint NOT NULL, expression varchar(2048));

-- Privileges.
CREATE TABLE secret_t (hidden integer);
CREATE TABLE colpriv_t (visible integer, other integer);
CREATE TABLE scratch_t (n integer);

GRANT USAGE ON SCHEMA sales, archive, dns, monitoring TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA public, sales, archive, dns, monitoring TO scott;
REVOKE ALL ON secret_t FROM scott;
GRANT INSERT, UPDATE, DELETE ON scratch_t TO scott;
GRANT USAGE ON SEQUENCE kinds_seq TO scott;
GRANT SELECT ON orders TO reader;
GRANT SELECT (visible) ON colpriv_t TO reader;
