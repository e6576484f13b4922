-- The configuration store table, first generation: without DIMENSION, CHANGEUSER and CHANGEDATE (PostgreSQL).
-- KEYNAME and KEYVALUE compare without regard to ASCII case (citext in the
-- "C" collation), as on SQLite.
CREATE EXTENSION IF NOT EXISTS citext;
CREATE TABLE IF NOT EXISTS vx_configuration (
  ID VARCHAR(32) NOT NULL PRIMARY KEY,
  PARENTID VARCHAR(32),
  KEYNAME citext COLLATE "C",
  DATATYPE VARCHAR(8),
  KEYVALUE citext COLLATE "C"
);
CREATE INDEX IF NOT EXISTS vx_configuration_parent ON vx_configuration (PARENTID, DATATYPE, KEYNAME);
CREATE INDEX IF NOT EXISTS vx_configuration_keyname ON vx_configuration (KEYNAME, PARENTID);
