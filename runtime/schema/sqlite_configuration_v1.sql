-- The configuration store table, first generation: without DIMENSION, CHANGEUSER and CHANGEDATE (SQLite).
-- KEYNAME and KEYVALUE compare without regard to ASCII case.
CREATE TABLE IF NOT EXISTS vx_configuration (
  ID VARCHAR(32) NOT NULL PRIMARY KEY,
  PARENTID VARCHAR(32),
  KEYNAME VARCHAR(255) COLLATE NOCASE,
  DATATYPE VARCHAR(8),
  KEYVALUE TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS vx_configuration_parent ON vx_configuration (PARENTID, DATATYPE, KEYNAME);
CREATE INDEX IF NOT EXISTS vx_configuration_keyname ON vx_configuration (KEYNAME, PARENTID);
