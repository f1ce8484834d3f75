// Linked into every program of a sanitizer build: the sanitizers' runtimes read
// these hooks at start, so the tests need no environment of their own.

extern "C" {

// System libraries that keep caches for the life of the process and are not the
// program's to free.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

const char* __lsan_default_options() { return "print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
