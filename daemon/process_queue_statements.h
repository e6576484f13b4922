// The statement texts of the process queue's filling and maintenance on the
// queue table vx_queue, with ":NAME" parameters. They are kept exactly as
// written, blanks included (a replay of the daemon's statements compares
// the texts). The job queries get the dialect's first-row limit from their
// data set. Constants; safe on any thread.
#pragma once

// One job per document: the candidates, then the record query of one job.
inline constexpr char kDocumentCandidatesSql[] =
    "SELECT ID,STACKID FROM vx_queue WHERE ( TASK = :TASK ) AND ( SUBID = 0 ) AND  ( RETRIES < :RETRIES ) AND "
    "( RETRYDATE < :CURRDATE ) AND ( STATE = :STATEIDLE OR STATE = :STATEERROR OR STATE = :STATEWARN ) "
    "ORDER BY PRIORITY DESC, CREATIONDATE";
inline constexpr char kDocumentRecordsSql[] =
    "SELECT ID,SUBID,STATE,KEYHASH,PRIORITY,APPLICATION,ORIGIN,USERNAME,CLIENT,PROJECT,SUBJECT FROM vx_queue "
    "WHERE ( ID = :DOCID ) AND ( SUBID = 0 )";

// One job per stack: the candidate stacks, then the records of one stack.
inline constexpr char kStackCandidatesSql[] =
    "SELECT STACKID,MAX(PRIORITY),MIN(CREATIONDATE) FROM vx_queue WHERE ( TASK = :TASK ) AND ( SUBID = 0 ) AND "
    "( STACKID > :STACKID ) AND ( RETRIES < :RETRIES ) AND ( RETRYDATE < :CURRDATE ) AND "
    "( STATE = :STATEIDLE OR STATE = :STATEERROR OR STATE = :STATEWARN ) GROUP BY STACKID "
    "ORDER BY MAX(PRIORITY) DESC, MIN(CREATIONDATE)";
inline constexpr char kStackRecordsSql[] =
    "SELECT ID,SUBID,STATE,KEYHASH,PRIORITY,APPLICATION,ORIGIN,USERNAME,CLIENT,PROJECT,SUBJECT FROM vx_queue "
    "WHERE ( TASK = :TASK ) AND ( SUBID = 0 ) AND ( STACKID = :STACKID ) AND ( RETRIES < :RETRIES ) AND "
    "( RETRYDATE < :CURRDATE ) AND ( STATE = :STATEIDLE OR STATE = :STATEERROR OR STATE = :STATEWARN ) "
    "ORDER BY PRIORITY DESC, CREATIONDATE";

// The maintenance: stuck records, stale imports, idle records without stack.
inline constexpr char kStuckRecordsSql[] =
    "SELECT ID,SUBID,STACKID,CHANGEDATE,STATE FROM vx_queue WHERE ( CHANGEDATE < :CHANGEDATE ) AND "
    "( STATE = :STATEPROCESSING OR STATE = :STATEUNKNOWN ) AND ( TASK = :TASK ) AND ( SUBID = 0 )";
inline constexpr char kStaleImportsSql[] =
    "SELECT ID,SUBID,STACKID,CHANGEDATE,STATE FROM vx_queue WHERE ( CHANGEDATE < :CHANGEDATE ) AND "
    "( STATE = :STATEIMPORT ) AND ( SUBID = 0 )";
inline constexpr char kRecordsWithoutStackSql[] =
    "SELECT ID,SUBID,STACKID FROM vx_queue WHERE ( TASK = :TASK ) AND ( SUBID = 0 ) AND ( STATE = :STATEIDLE ) "
    "AND ( STACKID = :STACKID )";
// The edits of the maintenance, each on the record's header row.
inline constexpr char kResetStateSql[] =
    "UPDATE vx_queue SET STATE = :STATE, CHANGEDATE = :CHANGEDATE WHERE ID = :ID AND SUBID = 0";
inline constexpr char kSetStackIdSql[] = "UPDATE vx_queue SET STACKID = :STACKID WHERE ID = :ID AND SUBID = 0";
// Removes the document's header row and all its blob rows.
inline constexpr char kDeleteRecordSql[] = "DELETE FROM vx_queue WHERE ID = :ID";
