// The Windows program's entry. The Win32 shell backend is not wired yet: the program starts and
// ends at once with status 0.
int main() { return 0; }
