// Under LeakSanitizer (the test command's sanitizer build): what Xlib and libxcb keep for the
// whole process once a display has been opened (its locale and error databases) is not a
// leak of these tests. The sanitizer asks the program for these rules at its start; without
// the sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11.so\n"
         "leak:libxcb\n";
}
