/* The fake engine plug-in of the tests and benchmarks: the eight entry points
   of an engine library, steered by the key=value items of the texts it
   receives (README, "The fake engine plug-in"). Plain C with all state in
   statics, so a library that was really unloaded starts afresh. Not
   thread-safe, as plug-ins need not be: it writes "OVERLAP" to its log when
   a call starts while another one is still running. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "foundation/records_engine.h"

/* The variant without entry points keeps them hidden, so nothing of the
   library is exported. */
#ifdef FAKE_NO_ENTRY_POINTS
#define FAKE_EXPORT
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef FAKE_STDCALL_MARKER
FAKE_EXPORT const int vxSTDCALLSupport = 1;
#endif

enum { kMaxSettings = 64, kMaxFields = 256, kMaxKey = 128, kMaxValue = 4096 };
enum { kPendingSize = 65536, kMessageSize = 100000 };

/* A key and its value: a setting, or a field a user exit remembers. */
struct Entry {
  char key[kMaxKey];
  char value[kMaxValue];
};

/* A table of entries; the slot of a key is found or added by `entry_for`. */
struct Table {
  struct Entry* entries;
  int count;
  int capacity;
};

static int g_loads;                 /* load counter, counted by the constructor */
static int g_calls_running;         /* calls inside an entry point right now */
static struct Entry g_setting_entries[kMaxSettings];
static struct Table g_settings = {g_setting_entries, 0, kMaxSettings};
static struct Entry g_field_entries[kMaxFields];  /* user exits: Field=Value of code 300 */
static struct Table g_fields = {g_field_entries, 0, kMaxFields};
static int g_log_fd = -1;
static char g_log_path[kMaxValue];
static char g_pending[kPendingSize];  /* log lines of calls before the log was known */
static size_t g_pending_size;

__attribute__((constructor)) static void fake_loaded(void) { ++g_loads; }

__attribute__((destructor)) static void fake_unloaded(void) {
  if (g_log_fd >= 0) close(g_log_fd);
  g_log_fd = -1;
}

/* ---- texts ---- */

/* A growing byte buffer of one call; freed before the call acts. */
struct Text {
  char* bytes;
  size_t size;
  size_t capacity;
};

static void text_add(struct Text* t, const char* bytes, size_t n) {
  if (t->size + n + 1 > t->capacity) {
    size_t capacity = t->capacity == 0 ? 256 : t->capacity;
    while (t->size + n + 1 > capacity) capacity *= 2;
    char* grown = realloc(t->bytes, capacity);
    if (grown == NULL) return;
    t->bytes = grown;
    t->capacity = capacity;
  }
  memcpy(t->bytes + t->size, bytes, n);
  t->size += n;
  t->bytes[t->size] = '\0';
}

static void text_add_char(struct Text* t, char c) { text_add(t, &c, 1); }

/* The value of a call as UTF-8 (UTF-16 entry points) or as its raw bytes. */
static struct Text received_value(int wide, const void* data, int32_t size) {
  struct Text t = {NULL, 0, 0};
  text_add(&t, "", 0);
  if (data == NULL || size <= 0) return t;
  if (!wide) {
    const char* bytes = data;
    size_t n = 0;
    while (n < (size_t)size && bytes[n] != '\0') ++n;
    text_add(&t, bytes, n);
    return t;
  }
  const char16_t* units = data;
  const size_t count = (size_t)size / 2;
  for (size_t i = 0; i < count && units[i] != 0; ++i) {
    unsigned long c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char out[4];
    size_t n;
    if (c < 0x80) {
      out[0] = (char)c;
      n = 1;
    } else if (c < 0x800) {
      out[0] = (char)(0xC0 | (c >> 6));
      out[1] = (char)(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      out[0] = (char)(0xE0 | (c >> 12));
      out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[2] = (char)(0x80 | (c & 0x3F));
      n = 3;
    } else {
      out[0] = (char)(0xF0 | (c >> 18));
      out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[3] = (char)(0x80 | (c & 0x3F));
      n = 4;
    }
    text_add(&t, out, n);
  }
  return t;
}

/* Writes `text` (UTF-8 for UTF-16 buffers) zero-terminated into a buffer of
   `capacity` bytes, cut to fit. */
static void write_text(int wide, void* buffer, size_t capacity, const char* text) {
  if (buffer == NULL) return;
  if (!wide) {
    if (capacity == 0) return;
    size_t n = strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    memcpy(buffer, text, n);
    ((char*)buffer)[n] = '\0';
    return;
  }
  const size_t units = capacity / 2;
  if (units == 0) return;
  char16_t* out = buffer;
  size_t at = 0;
  const unsigned char* s = (const unsigned char*)text;
  while (*s != '\0') {
    unsigned long c = *s++;
    int more = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      more = 1;
    }
    while (more-- > 0 && (*s & 0xC0) == 0x80) c = (c << 6) | (*s++ & 0x3F);
    if (c >= 0x10000) {
      if (at + 2 > units - 1) break;
      c -= 0x10000;
      out[at++] = (char16_t)(0xD800 + (c >> 10));
      out[at++] = (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
      if (at + 1 > units - 1) break;
      out[at++] = (char16_t)c;
    }
  }
  out[at] = 0;
}

/* ---- settings ---- */

/* The value of `key`, or NULL. */
static const char* lookup(const struct Table* table, const char* key) {
  for (int i = 0; i < table->count; ++i) {
    if (strcmp(table->entries[i].key, key) == 0) return table->entries[i].value;
  }
  return NULL;
}

/* Sets the value of the key of `key_size` bytes, adding it when missing;
   keys and values that do not fit are cut, keys beyond the table dropped. */
static void store(struct Table* table, const char* key, size_t key_size, const char* value, size_t value_size) {
  if (key_size == 0 || key_size >= kMaxKey) return;
  struct Entry* slot = NULL;
  for (int i = 0; i < table->count && slot == NULL; ++i) {
    struct Entry* entry = &table->entries[i];
    if (strlen(entry->key) == key_size && memcmp(entry->key, key, key_size) == 0) slot = entry;
  }
  if (slot == NULL) {
    if (table->count == table->capacity) return;
    slot = &table->entries[table->count++];
    memcpy(slot->key, key, key_size);
    slot->key[key_size] = '\0';
  }
  if (value_size >= kMaxValue) value_size = kMaxValue - 1;
  memcpy(slot->value, value, value_size);
  slot->value[value_size] = '\0';
}

static const char* setting(const char* key) { return lookup(&g_settings, key); }

/* key=value items separated by ";"; later keys win. */
static void read_settings(const char* text) {
  while (*text != '\0') {
    const char* end = strchr(text, ';');
    if (end == NULL) end = text + strlen(text);
    const char* eq = memchr(text, '=', (size_t)(end - text));
    if (eq != NULL) store(&g_settings, text, (size_t)(eq - text), eq + 1, (size_t)(end - eq - 1));
    text = *end == ';' ? end + 1 : end;
  }
}

/* True when `code` is in the comma-separated list of `key`; with `number`,
   an item "code:n" gives n there. */
static int listed(const char* key, int32_t code, long* number) {
  const char* list = setting(key);
  if (list == NULL) return 0;
  while (*list != '\0') {
    char* end;
    const long item = strtol(list, &end, 10);
    long value = 0;
    if (*end == ':') value = strtol(end + 1, &end, 10);
    if (end != list && item == code) {
      if (number != NULL) *number = value;
      return 1;
    }
    const char* comma = strchr(end, ',');
    if (comma == NULL) break;
    list = comma + 1;
  }
  return 0;
}

/* ---- log ---- */

static void log_bytes(const char* bytes, size_t n) {
  if (g_log_fd >= 0) {
    if (write(g_log_fd, bytes, n) < 0) { /* the log is best effort */ }
    return;
  }
  if (g_pending_size + n > sizeof g_pending) return;
  memcpy(g_pending + g_pending_size, bytes, n);
  g_pending_size += n;
}

/* Opens the log named by the settings when it changed, and writes the lines
   kept until it was known. */
static void open_log(void) {
  const char* path = setting("log");
  if (path == NULL || path[0] == '\0' || strcmp(path, g_log_path) == 0) return;
  /* "%p" stands for the process id, so processes that share the setting
     each write a log of their own. */
  char file[kMaxValue];
  size_t used = 0;
  for (const char* c = path; *c != '\0' && used + 1 < sizeof file; ++c) {
    if (c[0] == '%' && c[1] == 'p') {
      const int n = snprintf(file + used, sizeof file - used, "%ld", (long)getpid());
      if (n < 0 || (size_t)n >= sizeof file - used) return;
      used += (size_t)n;
      ++c;
    } else {
      file[used++] = *c;
    }
  }
  file[used] = '\0';
  const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (g_log_fd >= 0) close(g_log_fd);
  g_log_fd = fd;
  snprintf(g_log_path, sizeof g_log_path, "%s", path);
  if (g_pending_size > 0) log_bytes(g_pending, g_pending_size);
  g_pending_size = 0;
}

/* One line: the code, "|", the value with "\", CR and LF escaped. */
static void log_call(int32_t code, const struct Text* value) {
  struct Text line = {NULL, 0, 0};
  char prefix[32];
  text_add(&line, prefix, (size_t)snprintf(prefix, sizeof prefix, "%d|", (int)code));
  for (size_t i = 0; i < value->size; ++i) {
    const char c = value->bytes[i];
    if (c == '\\') {
      text_add(&line, "\\\\", 2);
    } else if (c == '\r') {
      text_add(&line, "\\r", 2);
    } else if (c == '\n') {
      text_add(&line, "\\n", 2);
    } else {
      text_add_char(&line, c);
    }
  }
  text_add_char(&line, '\n');
  if (line.bytes != NULL) log_bytes(line.bytes, line.size);
  free(line.bytes);
}

/* ---- behaviour ---- */

static void touch(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

static void crash(void) {
  volatile int* target = NULL;
  __asm__ volatile("" : "+r"(target)); /* the compiler may not assume it is still null */
  *target = 1;
}

/* Recurses until the stack overflows. */
static int overflow(volatile char* previous, unsigned long depth) {
  volatile char frame[4096];
  if (depth == (unsigned long)-1) return 0;
  frame[0] = previous != NULL ? previous[0] : 1;
  return overflow(frame, depth + 1) + frame[1];
}

/* Writes past the end of the data buffer until that faults. */
static void overrun(char* data, int32_t size) {
  volatile char* p = data;
  for (size_t i = (size_t)size;; ++i) p[i] = 'x';
}

static void remember_field(const char* item) {
  const char* eq = strchr(item, '=');
  if (eq != NULL) store(&g_fields, item, (size_t)(eq - item), eq + 1, strlen(eq + 1));
}

static const char* remembered_field(const char* name) {
  const char* value = lookup(&g_fields, name);
  return value != NULL ? value : "";
}

/* ---- zone reading ---- */

/* The answer of code 310 for the zone index `index`: the key "zone" + index,
   or NULL when it is not set. */
static const char* zone_answer(const char* index) {
  char key[kMaxKey];
  if ((size_t)snprintf(key, sizeof key, "zone%s", index) >= sizeof key) return NULL;
  return setting(key);
}

/* ---- conversion results and file modes (keys results, resultfiles, modes) ---- */

static char g_out_folder[kMaxValue];       /* the folder of the last code 130 */
static char g_result_path[kMaxValue + 32]; /* the folder, "result-", a number, ".pdf" */

/* The i-th item of the "|"-separated list `list` into `out`; 0 when there
   is none. */
static int list_item(const char* list, long index, char* out, size_t out_size) {
  for (long i = 0; list != NULL; ++i) {
    const char* end = strchr(list, '|');
    const size_t n = end != NULL ? (size_t)(end - list) : strlen(list);
    if (i == index) {
      snprintf(out, out_size, "%.*s", (int)n, list);
      return 1;
    }
    list = end != NULL ? end + 1 : NULL;
  }
  return 0;
}

static long list_count(const char* list) {
  long count = 1;
  for (; *list != '\0'; ++list) count += *list == '|';
  return count;
}

/* With `results=n`: code 130 names the folder, code 600 writes n files
   "result-<i>.pdf" there, code 200 answers n and code 300 with i the i-th
   path; `resultfiles` lists the paths of codes 200 and 300 instead. Gives
   the answer, or NULL when the keys do not answer the code. */
static const char* result_answer(int32_t code, const char* value, char* number, size_t number_size) {
  const char* results = setting("results");
  const char* files = setting("resultfiles");
  if (code == 130) snprintf(g_out_folder, sizeof g_out_folder, "%s", value);
  if (results == NULL && files == NULL) return NULL;
  const long n = files != NULL ? list_count(files) : strtol(results, NULL, 10);
  if (code == 600 && results != NULL) {
    for (long i = 0; i < strtol(results, NULL, 10); ++i) {
      snprintf(g_result_path, sizeof g_result_path, "%sresult-%ld.pdf", g_out_folder, i);
      const int fd = open(g_result_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      char content[64];
      const int n = snprintf(content, sizeof content, "result %ld\n", i);
      if (write(fd, content, (size_t)n) < 0) { /* best effort */
      }
      close(fd);
    }
    return NULL;
  }
  if (code == 200) {
    snprintf(number, number_size, "%ld", n);
    return number;
  }
  if (code == 300) {
    const long index = strtol(value, NULL, 10);
    if (files != NULL) return list_item(files, index, g_result_path, sizeof g_result_path) ? g_result_path : "";
    snprintf(g_result_path, sizeof g_result_path, "%sresult-%ld.pdf", g_out_folder, index);
    return g_result_path;
  }
  return NULL;
}

/* With `modes`, a "500|" line ends in "|mode=" and the file's permission
   bits in octal. Gives 0 when the line is the usual one. */
static int log_with_mode(int32_t code, const struct Text* value) {
  if (code != 500 || setting("modes") == NULL) return 0;
  struct stat st;
  char suffix[32];
  snprintf(suffix, sizeof suffix, "|mode=%04o", stat(value->bytes, &st) == 0 ? (unsigned)(st.st_mode & 07777) : 0u);
  struct Text line = {NULL, 0, 0};
  text_add(&line, value->bytes, value->size);
  text_add(&line, suffix, strlen(suffix));
  log_call(code, &line);
  free(line.bytes);
  return 1;
}

static int32_t handle(int wide, int user_exit, int32_t code, void* data, int32_t size, void* message) {
  if (__atomic_fetch_add(&g_calls_running, 1, __ATOMIC_SEQ_CST) > 0) log_bytes("OVERLAP\n", 8);
  struct Text value = received_value(wide, data, size);
  if (!log_with_mode(code, &value)) log_call(code, &value);
  if (code == 100 || code == 110) {
    read_settings(value.bytes);
    open_log();
  }

  long pause = 0;
  if (listed("sleep", code, &pause) && pause > 0) {
    const struct timespec wait = {pause / 1000, (pause % 1000) * 1000000L};
    nanosleep(&wait, NULL);
  }
  const char* mark = setting("mark");
  const int marked = mark != NULL && mark[0] != '\0' && access(mark, F_OK) == 0;
  const int crashes = listed("crash", code, NULL) || (marked && listed("crash_reload", code, NULL));
  if (crashes || listed("overflow", code, NULL) || listed("overrun", code, NULL)) {
    free(value.bytes);
    __atomic_fetch_sub(&g_calls_running, 1, __ATOMIC_SEQ_CST);
    if (crashes && mark != NULL && mark[0] != '\0') touch(mark);
    if (crashes) crash();
    if (listed("overflow", code, NULL)) overflow(NULL, 0);
    overrun(data, size);
  }

  const char* msg = setting("msg");
  int32_t result = 0;
  char key[32];
  snprintf(key, sizeof key, "answer%d", (int)code);
  const char* answer = setting(key);
  char number[32];
  if (listed("fail", code, NULL)) {
    snprintf(number, sizeof number, "fake failure %d", (int)code);
    write_text(wide, message, kMessageSize, msg != NULL ? msg : number);
    result = 2;
  } else {
    if (msg != NULL) write_text(wide, message, kMessageSize, msg);
    if (answer == NULL && listed("echo", code, NULL)) {
      answer = value.bytes; /* already in the buffer: written back unchanged */
    } else if (answer == NULL && listed("size", code, NULL)) {
      snprintf(number, sizeof number, "%d", (int)size);
      answer = number;
    } else if (answer == NULL && code == 101) {
      answer = setting("iface") != NULL ? setting("iface") : "4";
    } else if (answer == NULL && code == 105) {
      answer = setting("version") != NULL ? setting("version") : "1.0";
      if (strcmp(answer, "#") == 0) {
        snprintf(number, sizeof number, "load %d", g_loads);
        answer = number;
      }
    } else if (answer == NULL && !user_exit && (answer = result_answer(code, value.bytes, number, sizeof number))) {
      /* answered by the result keys */
    } else if (answer == NULL && code == 310) {
      answer = zone_answer(value.bytes);
    } else if (answer == NULL && user_exit && code == 300) {
      remember_field(value.bytes);
    } else if (answer == NULL && user_exit && code == 500) {
      answer = remembered_field(value.bytes);
    }
    if (answer != value.bytes && size > 0) write_text(wide, data, (size_t)size, answer != NULL ? answer : "");
  }
  free(value.bytes);
  __atomic_fetch_sub(&g_calls_running, 1, __ATOMIC_SEQ_CST);
  return result;
}

/* The eight entry points: name, text width, whether it is a user exit. */
#define FAKE_ENTRY_POINT(name, unit, wide, user_exit)                          \
  FAKE_EXPORT int32_t name(int32_t fCode, unit* fData, int32_t fSize, unit* Msg) { \
    return handle(wide, user_exit, fCode, fData, fSize, Msg);                 \
  }
FAKE_ENTRY_POINT(vxWideConvert, char16_t, 1, 0)
FAKE_ENTRY_POINT(vxConvert, char, 0, 0)
FAKE_ENTRY_POINT(vxWideExport, char16_t, 1, 0)
FAKE_ENTRY_POINT(vxExport, char, 0, 0)
FAKE_ENTRY_POINT(vxWideUserexit, char16_t, 1, 1)
FAKE_ENTRY_POINT(vxUserexit, char, 0, 1)
FAKE_ENTRY_POINT(vxWideRecoEngine, char16_t, 1, 0)
FAKE_ENTRY_POINT(vxRecoEngine, char, 0, 0)
