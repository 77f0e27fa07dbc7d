/* Preloaded into the sanitizer test run only (make test-sanitize): keeps
 * every shared library loaded until the process ends. Mesa unloads its
 * drivers when the display closes, before LeakSanitizer looks at the heap;
 * a leak from an unloaded driver has no module name left, so it could be
 * neither told apart from our own code nor suppressed by name. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
