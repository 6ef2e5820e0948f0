/* A library with a function for every kind a page can declare, loaded by
   the native-call tests by its path. Text results live in static buffers,
   so they stay readable after the call. */
#include <ctype.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

static int touched;

int kinds_touched(void) { return touched; }
/* Wraps as the machine does; signed overflow would be undefined in C. */
int kinds_add_int(int a, int b) {
  ++touched;
  return (int)((unsigned)a + (unsigned)b);
}
int64_t kinds_add_int64(int64_t a, int64_t b) {
  ++touched;
  return (int64_t)((uint64_t)a + (uint64_t)b);
}
int kinds_not(int b) {
  ++touched;
  return !b;
}
/* A C bool fills only the low byte of the result register. */
bool kinds_is_positive(int v) {
  ++touched;
  return v > 0;
}
char kinds_upper(char c) {
  ++touched;
  return (char)toupper((unsigned char)c);
}
wchar_t kinds_next_wchar(wchar_t c) {
  ++touched;
  return c + 1;
}
double kinds_scale(double x, double y) {
  ++touched;
  return x * y;
}

const char* kinds_reverse(const char* s) {
  static char buffer[256];
  size_t n = strlen(s);
  if (n >= sizeof buffer) n = sizeof buffer - 1;
  for (size_t i = 0; i < n; ++i) buffer[i] = s[n - 1 - i];
  buffer[n] = 0;
  ++touched;
  return buffer;
}

const wchar_t* kinds_wide_reverse(const wchar_t* s) {
  static wchar_t buffer[256];
  size_t n = wcslen(s);
  if (n >= sizeof buffer / sizeof buffer[0]) n = sizeof buffer / sizeof buffer[0] - 1;
  for (size_t i = 0; i < n; ++i) buffer[i] = s[n - 1 - i];
  buffer[n] = 0;
  ++touched;
  return buffer;
}

const char* kinds_null_text(void) {
  ++touched;
  return NULL;
}
const wchar_t* kinds_null_wide_text(void) {
  ++touched;
  return NULL;
}
int kinds_wide_length(const wchar_t* s) {
  ++touched;
  return (int)wcslen(s);
}
void* kinds_address_plus(void* p, int n) {
  ++touched;
  return (void*)((uintptr_t)p + (uintptr_t)(intptr_t)n);
}
void* kinds_high_address(void) {
  ++touched;
  return (void*)(uintptr_t)0xFFFF800000000001ull;
}
int64_t kinds_big(void) {
  ++touched;
  return 9007199254740993LL; /* 2^53 + 1 */
}
int kinds_is_null(void* p) {
  ++touched;
  return p == NULL;
}

/* Integers, doubles and pointers mixed, so each lands in the register or
   stack slot the C ABI gives it. */
double kinds_mixed(int a, double b, int64_t c, const char* d, char e, double f, int g, double h,
                   int i, double j, int k, double l, int m, double n, double o, double p) {
  ++touched;
  return a + b + (double)c + (double)strlen(d) + e + f + g + h + i + j + k + l + m + n + o + p;
}
