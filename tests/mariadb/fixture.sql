-- fixture.sql - the databases and tables of the MariaDB tests, made once
-- per run by my_fixture.sh as the administrator.  Every test only reads
-- them, so the tests may run side by side.  The accounts are made by the
-- script, which gives them passwords of the run's own.
--
--   scott   reads every table below but shop.secret_t; may write
--           shop.scratch_t and the sequence (only the read-only session
--           stops it)
--   reader  reads shop.orders and one column of shop.colpriv_t only

-- shop's default character set is latin1, one byte a character, so the
-- ORDERS example reads as it does on the other engines.
SET NAMES utf8mb4;
CREATE DATABASE shop DEFAULT CHARACTER SET latin1;
USE shop;

-- The example table of the column report.
CREATE TABLE orders (
  order_id decimal(10) PRIMARY KEY,
  customer_name varchar(40),
  amount decimal(12,2),
  quantity int,
  created date NOT NULL,
  delivery_instructions varchar(200)
);
INSERT INTO orders VALUES (1, 'Ann', 12.50, 3, '2024-02-29', 'leave at the door');

-- Two databases, each with a table of the same name.
CREATE DATABASE sales;
CREATE DATABASE archive;
CREATE TABLE sales.dup_table (s_id int NOT NULL, s_name varchar(10) CHARACTER SET latin1,
                              s_when date);
CREATE TABLE archive.dup_table (a_id bigint, a_note text NOT NULL, a_extra char(2) CHARACTER SET latin1);

-- One column of every type the dictionary maps.
CREATE TABLE types_t (
  c_tinyint tinyint,
  c_bool boolean,
  c_smallint smallint,
  c_mediumint mediumint,
  c_int int,
  c_bigint bigint,
  c_utinyint tinyint unsigned,
  c_umediumint mediumint unsigned,
  c_ubigint bigint unsigned,
  c_decimal decimal(8,3),
  c_decimal_p decimal(6),
  c_decimal_any decimal,
  c_float float,
  c_double double,
  c_char char(3),
  c_char_utf8 char(3) CHARACTER SET utf8mb4,
  c_varchar varchar(25),
  c_varchar_utf8 varchar(25) CHARACTER SET utf8mb4,
  c_varchar_ucs2 varchar(25) CHARACTER SET ucs2,
  c_binary binary(4),
  c_varbinary varbinary(30),
  c_tinytext tinytext,
  c_text text,
  c_mediumtext mediumtext,
  c_longtext longtext,
  c_tinyblob tinyblob,
  c_blob blob,
  c_mediumblob mediumblob,
  c_longblob longblob,
  c_date date,
  c_datetime datetime,
  c_datetime3 datetime(3),
  c_timestamp timestamp NULL,
  c_timestamp6 timestamp(6) NULL,
  c_time time,
  c_time2 time(2),
  c_year year,
  c_enum enum('small', 'medium', 'large'),
  c_set set('a', 'bb', 'ccc'),
  c_enum_utf8 enum('x', 'yy') CHARACTER SET utf8mb4,
  c_bit bit,
  c_bit12 bit(12),
  c_json json,
  c_uuid uuid,
  c_inet6 inet6,
  c_point point
);

-- 120 columns: c001 to c120, cycling through four types.
CREATE TABLE wide_t (
  c001 int, c002 varchar(30), c003 decimal(9,2), c004 date, c005 int, c006 varchar(30), c007 decimal(9,2) NOT NULL,
  c008 date, c009 int, c010 varchar(30), c011 decimal(9,2), c012 date, c013 int, c014 varchar(30) NOT NULL,
  c015 decimal(9,2), c016 date, c017 int, c018 varchar(30), c019 decimal(9,2), c020 date, c021 int NOT NULL,
  c022 varchar(30), c023 decimal(9,2), c024 date, c025 int, c026 varchar(30), c027 decimal(9,2), c028 date NOT NULL,
  c029 int, c030 varchar(30), c031 decimal(9,2), c032 date, c033 int, c034 varchar(30), c035 decimal(9,2) NOT NULL,
  c036 date, c037 int, c038 varchar(30), c039 decimal(9,2), c040 date, c041 int, c042 varchar(30) NOT NULL,
  c043 decimal(9,2), c044 date, c045 int, c046 varchar(30), c047 decimal(9,2), c048 date, c049 int NOT NULL,
  c050 varchar(30), c051 decimal(9,2), c052 date, c053 int, c054 varchar(30), c055 decimal(9,2), c056 date NOT NULL,
  c057 int, c058 varchar(30), c059 decimal(9,2), c060 date, c061 int, c062 varchar(30), c063 decimal(9,2) NOT NULL,
  c064 date, c065 int, c066 varchar(30), c067 decimal(9,2), c068 date, c069 int, c070 varchar(30) NOT NULL,
  c071 decimal(9,2), c072 date, c073 int, c074 varchar(30), c075 decimal(9,2), c076 date, c077 int NOT NULL,
  c078 varchar(30), c079 decimal(9,2), c080 date, c081 int, c082 varchar(30), c083 decimal(9,2), c084 date NOT NULL,
  c085 int, c086 varchar(30), c087 decimal(9,2), c088 date, c089 int, c090 varchar(30), c091 decimal(9,2) NOT NULL,
  c092 date, c093 int, c094 varchar(30), c095 decimal(9,2), c096 date, c097 int, c098 varchar(30) NOT NULL,
  c099 decimal(9,2), c100 date, c101 int, c102 varchar(30), c103 decimal(9,2), c104 date, c105 int NOT NULL,
  c106 varchar(30), c107 decimal(9,2), c108 date, c109 int, c110 varchar(30), c111 decimal(9,2), c112 date NOT NULL,
  c113 int, c114 varchar(30), c115 decimal(9,2), c116 date, c117 int, c118 varchar(30), c119 decimal(9,2) NOT NULL,
  c120 date
);

-- Quoted names: stored as written, so only names without capitals are
-- upper-cased.
CREATE TABLE `MIXED_TABLE` (`MixedCol` int, lower_col text, `UPPER_COL` date,
                            `with space` varchar(5) NOT NULL, `it's` int);
CREATE TABLE `Mixed` (id int);
CREATE TABLE `select` (`from` int);
-- Letters beyond ASCII: only a to z are upper-cased, as the tool does.
CREATE TABLE `café` (`ñame` int, `Ñu` int, `naïve` date);

-- A view, and kinds the dictionary does not list.
CREATE VIEW kinds_view AS SELECT order_id, created FROM orders;
CREATE SEQUENCE kinds_seq;

-- Privileges.
CREATE TABLE secret_t (hidden int);
CREATE TABLE colpriv_t (visible int, other int);
CREATE TABLE scratch_t (n int);
