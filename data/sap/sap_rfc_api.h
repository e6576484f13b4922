/* The subset of SAP's NetWeaver RFC library interface that the SAP connector
 * uses: text units, return codes, the error, connection-parameter, field and
 * parameter records, the opaque handles, RFC type codes and directions, and
 * one function-pointer type per export the connector calls. Written from the
 * library's public documentation; valid C and C++, so the fake library of
 * the tests (data/sap/fake/) builds against it as well. Declarations only;
 * safe on any thread. */
#ifndef VX_DATA_SAP_SAP_RFC_API_H
#define VX_DATA_SAP_SAP_RFC_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* In C++ this is the character type of std::u16string, so its texts pass to the library without a
   cast. C has no such built-in type and takes a plain integer of the same width. */
typedef char16_t SAP_UC;
extern "C" {
#else
typedef uint16_t SAP_UC;
#endif

typedef uint8_t SAP_RAW;
typedef uint32_t RFC_UNSIGNED;

/* Return codes of every library call. */
typedef enum {
  /* The numbers are part of the library's binary interface and must not change. They also serve as
     indexes into the table of RfcRcName. */
  Rfc_Ok = 0,
  Rfc_Communication_Failure = 1,
  Rfc_Logon_Failure = 2,
  Rfc_Abap_Runtime_Failure = 3,
  Rfc_Abap_Message = 4,
  Rfc_Abap_Exception = 5,
  Rfc_Closed = 6,
  Rfc_Canceled = 7,
  Rfc_Timeout = 8,
  Rfc_Memory_Insufficient = 9,
  Rfc_Version_Mismatch = 10,
  Rfc_Invalid_Protocol = 11,
  Rfc_Serialization_Failure = 12,
  Rfc_Invalid_Handle = 13,
  Rfc_Retry = 14,
  Rfc_External_Failure = 15,
  Rfc_Executed = 16,
  Rfc_Not_Found = 17,
  Rfc_Not_Supported = 18,
  Rfc_Illegal_State = 19,
  Rfc_Invalid_Parameter = 20,
  Rfc_Codepage_Conversion_Failure = 21,
  Rfc_Conversion_Failure = 22,
  Rfc_Buffer_Too_Small = 23,
  Rfc_Table_Move_Bof = 24,
  Rfc_Table_Move_Eof = 25,
  Rfc_Start_Sapgui_Failure = 26,
  Rfc_Abap_Class_Exception = 27,
  Rfc_Unknown_Error = 28,
  Rfc_Authorization_Failure = 29,
  /* The upper bound that RfcRcName tests against. A code added before it must raise it and get its
     name at the same index. */
  _Rfc_Rc_Max_Value = 30
} Rfc_Rc;

/* The member name of a return code ("Rfc_Logon_Failure"); NULL outside 0 to 30. */
static inline const char* RfcRcName(int code) {
  /* One name for each value from 0 to 30, in the order of the enum; a name left out would shift
     all those after it. */
  static const char* const names[] = {
      "Rfc_Ok",
      "Rfc_Communication_Failure",
      "Rfc_Logon_Failure",
      "Rfc_Abap_Runtime_Failure",
      "Rfc_Abap_Message",
      "Rfc_Abap_Exception",
      "Rfc_Closed",
      "Rfc_Canceled",
      "Rfc_Timeout",
      "Rfc_Memory_Insufficient",
      "Rfc_Version_Mismatch",
      "Rfc_Invalid_Protocol",
      "Rfc_Serialization_Failure",
      "Rfc_Invalid_Handle",
      "Rfc_Retry",
      "Rfc_External_Failure",
      "Rfc_Executed",
      "Rfc_Not_Found",
      "Rfc_Not_Supported",
      "Rfc_Illegal_State",
      "Rfc_Invalid_Parameter",
      "Rfc_Codepage_Conversion_Failure",
      "Rfc_Conversion_Failure",
      "Rfc_Buffer_Too_Small",
      "Rfc_Table_Move_Bof",
      "Rfc_Table_Move_Eof",
      "Rfc_Start_Sapgui_Failure",
      "Rfc_Abap_Class_Exception",
      "Rfc_Unknown_Error",
      "Rfc_Authorization_Failure",
      "_Rfc_Rc_Max_Value",
  };
  /* The parameter is an int so that a number outside the enum can be asked for: 2 gives
     "Rfc_Logon_Failure", while -1 and 31 give NULL. The names are static and must not be freed. */
  return code >= 0 && code <= (int)_Rfc_Rc_Max_Value ? names[code] : NULL;
}

typedef enum {
  /* Groups have a numbering of their own: a logon failure is 2 as a code but 3 as a group, so the
     two must not be compared. */
  Rfc_Group_Ok = 0,
  Rfc_Group_Abap_Application_Failure = 1,
  Rfc_Group_Abap_Runtime_Failure = 2,
  Rfc_Group_Logon_Failure = 3,
  Rfc_Group_Communication_Failure = 4,
  Rfc_Group_External_Runtime_Failure = 5,
  Rfc_Group_External_Application_Failure = 6,
  Rfc_Group_External_Authorization_Failure = 7
} Rfc_Error_Group;

typedef struct {
  /* The caller provides this record and the library fills it in. The texts are stored in the
     record itself, so there is nothing to free and it can be copied as a whole. */
  Rfc_Rc code;
  Rfc_Error_Group group;
  SAP_UC key[128];
  SAP_UC message[512];
  /* The message arrays leave one unit for the ending zero: 20 characters for the class, 1 for the
     type, 3 for the number and 50 for each variable. */
  SAP_UC abapMsgClass[21];
  SAP_UC abapMsgType[2];
  SAP_UC abapMsgNumber[4];
  SAP_UC abapMsgV1[51];
  SAP_UC abapMsgV2[51];
  SAP_UC abapMsgV3[51];
  SAP_UC abapMsgV4[51];
} RFC_ERROR_INFO;

typedef struct {
  /* Both texts end with a zero, as no length goes with them. The record only points to them, so
     they must stay alive until RfcOpenConnection returns. */
  const SAP_UC* name;
  const SAP_UC* value;
} RFC_CONNECTION_PARAMETER;

/* RFC type codes the connector tells apart; every other code is text. */
typedef enum {
  /* The numbers have gaps (11 to 13, 15, 18 to 22, 25 to 27), so a switch over this enum needs a
     default for codes without a name here. */
  RFCTYPE_CHAR = 0,
  RFCTYPE_DATE = 1,
  RFCTYPE_BCD = 2,
  RFCTYPE_TIME = 3,
  RFCTYPE_BYTE = 4,
  RFCTYPE_TABLE = 5,
  RFCTYPE_NUM = 6,
  RFCTYPE_FLOAT = 7,
  RFCTYPE_INT = 8,
  RFCTYPE_INT2 = 9,
  RFCTYPE_INT1 = 10,
  RFCTYPE_NULL = 14,
  RFCTYPE_ABAPOBJECT = 16,
  RFCTYPE_STRUCTURE = 17,
  RFCTYPE_DECF16 = 23,
  RFCTYPE_DECF34 = 24,
  RFCTYPE_XMLDATA = 28,
  RFCTYPE_STRING = 29,
  RFCTYPE_XSTRING = 30,
  RFCTYPE_INT8 = 31
} RFCTYPE;

typedef enum {
  /* Seen from the ABAP function: import is what the caller sends, export what it gets back. The
     values combine as bits: changing is 1 + 2 = 3, and tables is 3 with a further 4, so testing a
     single bit finds these as well. */
  RFC_IMPORT = 1,
  RFC_EXPORT = 2,
  RFC_CHANGING = 3,
  RFC_TABLES = 7
} RFC_DIRECTION;

/* Room for 30 characters and the ending zero. */
typedef SAP_UC RFC_ABAP_NAME[31];
typedef SAP_UC RFC_PARAMETER_DEFVALUE[31];
typedef SAP_UC RFC_PARAMETER_TEXT[80];

/* The structs behind the handles are never defined here, so code can only pass the pointers on.
   Distinct struct names let the compiler reject a connection handle where a description is
   expected. */
typedef struct RFC_CONNECTION_HANDLE_s* RFC_CONNECTION_HANDLE;
typedef struct RFC_FUNCTION_DESC_HANDLE_s* RFC_FUNCTION_DESC_HANDLE;
typedef struct RFC_TYPE_DESC_HANDLE_s* RFC_TYPE_DESC_HANDLE;
typedef struct RFC_DATA_CONTAINER_s* DATA_CONTAINER_HANDLE;
/* Functions, structures and tables share one handle type, so the same getters and setters work on
   each of them. The compiler therefore cannot notice when one is passed in place of another. */
typedef DATA_CONTAINER_HANDLE RFC_FUNCTION_HANDLE;
typedef DATA_CONTAINER_HANDLE RFC_STRUCTURE_HANDLE;
typedef DATA_CONTAINER_HANDLE RFC_TABLE_HANDLE;

typedef struct {
  RFC_ABAP_NAME name;
  RFCTYPE type;
  /* Lengths and offsets come in bytes for two layouts: nuc with one byte per character, uc with
     two. A text field of 10 characters has nucLength 10 and ucLength 20. */
  unsigned nucLength;
  unsigned nucOffset;
  unsigned ucLength;
  unsigned ucOffset;
  int32_t decimals;
  /* Describes the inner fields when the field is itself a structure or table. */
  RFC_TYPE_DESC_HANDLE typeDescHandle;
  void* extendedDescription;
} RFC_FIELD_DESC;

typedef struct {
  RFC_ABAP_NAME name;
  RFCTYPE type;
  /* Stands between the type and the lengths, so this record does not share its layout with
     RFC_FIELD_DESC beyond the type. */
  RFC_DIRECTION direction;
  unsigned nucLength;
  unsigned ucLength;
  int32_t decimals;
  RFC_TYPE_DESC_HANDLE typeDescHandle;
  RFC_PARAMETER_DEFVALUE defaultValue;
  RFC_PARAMETER_TEXT parameterText;
  uint8_t optional;
  void* extendedDescription;
} RFC_PARAMETER_DESC;

/* The exports the connector calls; the error information comes last. */
typedef RFC_CONNECTION_HANDLE (*RfcOpenConnection_fn)(const RFC_CONNECTION_PARAMETER* params,
                                                      unsigned paramCount, RFC_ERROR_INFO* error);
/* Exports that return an Rfc_Rc report failure through it; those that return a handle report it
   with NULL. The details are in the error record. */
typedef Rfc_Rc (*RfcCloseConnection_fn)(RFC_CONNECTION_HANDLE handle, RFC_ERROR_INFO* error);
typedef RFC_FUNCTION_DESC_HANDLE (*RfcGetFunctionDesc_fn)(RFC_CONNECTION_HANDLE handle,
                                                          const SAP_UC* funcName,
                                                          RFC_ERROR_INFO* error);
/* Makes an empty container for one call from the function's description. It is released with
   RfcDestroyFunction. */
typedef RFC_FUNCTION_HANDLE (*RfcCreateFunction_fn)(RFC_FUNCTION_DESC_HANDLE funcDesc,
                                                    RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetParameterCount_fn)(RFC_FUNCTION_DESC_HANDLE funcDesc, unsigned* count,
                                          RFC_ERROR_INFO* error);
/* Indexes run from 0 to one below the number that RfcGetParameterCount gives. */
typedef Rfc_Rc (*RfcGetParameterDescByIndex_fn)(RFC_FUNCTION_DESC_HANDLE funcDesc, unsigned index,
                                                RFC_PARAMETER_DESC* paramDesc,
                                                RFC_ERROR_INFO* error);
/* The handle received refers to data inside the container and ends with it, so it is not destroyed
   on its own. */
typedef Rfc_Rc (*RfcGetStructure_fn)(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                     RFC_STRUCTURE_HANDLE* structHandle, RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetTable_fn)(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                 RFC_TABLE_HANDLE* tableHandle, RFC_ERROR_INFO* error);
typedef RFC_TYPE_DESC_HANDLE (*RfcDescribeType_fn)(DATA_CONTAINER_HANDLE dataHandle,
                                                   RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetFieldCount_fn)(RFC_TYPE_DESC_HANDLE typeHandle, unsigned* count,
                                      RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetFieldDescByIndex_fn)(RFC_TYPE_DESC_HANDLE typeHandle, unsigned index,
                                            RFC_FIELD_DESC* fieldDescr, RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcDestroyFunction_fn)(RFC_FUNCTION_HANDLE funcHandle, RFC_ERROR_INFO* error);
/* The length counts SAP_UC units, not bytes, so the text needs no ending zero. */
typedef Rfc_Rc (*RfcSetString_fn)(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                  const SAP_UC* value, unsigned valueLength,
                                  RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcSetBytes_fn)(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                 const SAP_RAW* byteValue, unsigned valueLength,
                                 RFC_ERROR_INFO* error);
/* The returned handle is the new row, whose fields are then set by name like those of a structure. */
typedef RFC_STRUCTURE_HANDLE (*RfcAppendNewRow_fn)(RFC_TABLE_HANDLE tableHandle,
                                                   RFC_ERROR_INFO* error);
/* The results arrive in the same container that carried the inputs, so it must be kept until they
   are read. */
typedef Rfc_Rc (*RfcInvoke_fn)(RFC_CONNECTION_HANDLE rfcHandle, RFC_FUNCTION_HANDLE funcHandle,
                               RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetRowCount_fn)(RFC_TABLE_HANDLE tableHandle, unsigned* rowCount,
                                    RFC_ERROR_INFO* error);
/* Selects the row, counted from 0, that later reads through the table handle refer to. */
typedef Rfc_Rc (*RfcMoveTo_fn)(RFC_TABLE_HANDLE tableHandle, unsigned index,
                               RFC_ERROR_INFO* error);
/* The buffer length is in SAP_UC units and includes the ending zero. When the buffer is too small,
   the call gives Rfc_Buffer_Too_Small and stringLength tells the size of the text, so the caller
   can try again with a larger one. */
typedef Rfc_Rc (*RfcGetString_fn)(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                  SAP_UC* stringValue, unsigned bufferLength,
                                  unsigned* stringLength, RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetStringByIndex_fn)(DATA_CONTAINER_HANDLE dataHandle, unsigned index,
                                         SAP_UC* stringValue, unsigned bufferLength,
                                         unsigned* stringLength, RFC_ERROR_INFO* error);
typedef Rfc_Rc (*RfcGetStructureIntoCharBuffer_fn)(DATA_CONTAINER_HANDLE dataHandle,
                                                   SAP_UC* charBuffer, unsigned bufferLength,
                                                   RFC_ERROR_INFO* error);

#ifdef __cplusplus
}
#endif

/* The record layouts the library reads and fills (x86-64, System V). */
#if defined(__x86_64__)
#ifdef __cplusplus
#define VX_SAP_STATIC_ASSERT static_assert
#else
#define VX_SAP_STATIC_ASSERT _Static_assert
#endif
VX_SAP_STATIC_ASSERT(sizeof(SAP_UC) == 2, "SAP_UC");
/* A compiler option that shrinks enums would move every member after them. */
VX_SAP_STATIC_ASSERT(sizeof(Rfc_Rc) == 4 && sizeof(RFCTYPE) == 4 && sizeof(RFC_DIRECTION) == 4,
                     "enums");
/* The checks compare each offset with the sum of what stands before it. Here these are two enums
   of 4 bytes; the key's 128 units then put message at 8 + 256 = 264. */
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, key) == 8, "key");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, message) == 264, "message");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, abapMsgClass) == 1288, "abapMsgClass");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, abapMsgType) == 1330, "abapMsgType");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, abapMsgNumber) == 1334, "abapMsgNumber");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, abapMsgV1) == 1342, "abapMsgV1");
VX_SAP_STATIC_ASSERT(offsetof(RFC_ERROR_INFO, abapMsgV4) == 1648, "abapMsgV4");
/* The last text ends at 1648 + 102 = 1750, which is rounded up to a multiple of 4. */
VX_SAP_STATIC_ASSERT(sizeof(RFC_ERROR_INFO) == 1752, "RFC_ERROR_INFO");
VX_SAP_STATIC_ASSERT(sizeof(RFC_CONNECTION_PARAMETER) == 16, "RFC_CONNECTION_PARAMETER");
/* The name takes 31 * 2 = 62 bytes, and 2 bytes of padding align the enum. */
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, type) == 64, "field type");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, nucLength) == 68, "field nucLength");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, nucOffset) == 72, "field nucOffset");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, ucLength) == 76, "field ucLength");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, ucOffset) == 80, "field ucOffset");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, decimals) == 84, "field decimals");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, typeDescHandle) == 88, "field typeDescHandle");
VX_SAP_STATIC_ASSERT(offsetof(RFC_FIELD_DESC, extendedDescription) == 96, "field extended");
VX_SAP_STATIC_ASSERT(sizeof(RFC_FIELD_DESC) == 104, "RFC_FIELD_DESC");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, type) == 64, "parameter type");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, direction) == 68, "parameter direction");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, nucLength) == 72, "parameter nucLength");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, ucLength) == 76, "parameter ucLength");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, decimals) == 80, "parameter decimals");
/* decimals ends at 84; 4 bytes of padding bring the pointer to a multiple of 8. */
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, typeDescHandle) == 88, "parameter typeDesc");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, defaultValue) == 96, "parameter defaultValue");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, parameterText) == 158, "parameter text");
/* 158 + 80 * 2 = 318. The flag takes one byte and one of padding follows, so the last pointer
   starts at 320. */
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, optional) == 318, "parameter optional");
VX_SAP_STATIC_ASSERT(offsetof(RFC_PARAMETER_DESC, extendedDescription) == 320,
                     "parameter extended");
VX_SAP_STATIC_ASSERT(sizeof(RFC_PARAMETER_DESC) == 328, "RFC_PARAMETER_DESC");
#undef VX_SAP_STATIC_ASSERT
#endif

#endif /* VX_DATA_SAP_SAP_RFC_API_H */
