// The Linux program's entry.
#include "platform/linux/program.hpp"

int main() {
    return corvane::run_linux_program();
}
