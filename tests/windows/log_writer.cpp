// Writes numbered diagnostic lines through the program's own sink and log file, as many instances
// of the program would: log_writer <lines> <padding length>.
#include <string>

#include "base/diagnostics.hpp"
#include "base/log_file.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int lines = std::stoi(argv[1]);
    const std::string padding(static_cast<std::size_t>(std::stoi(argv[2])), 'x');
    corvane::keep_diagnostic_log(corvane::make_system_log_file_os());
    for (int i = 0; i < lines; ++i) {
        corvane::write_diagnostic("line " + std::to_string(i) + " " + padding);
    }
    return 0;
}
