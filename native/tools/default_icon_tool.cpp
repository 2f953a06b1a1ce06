// default_icon ICO OUTPUT.cpp
//
// Writes the program's 16 x 16 default icon as a C++ table: the first image of the icon file,
// which must be a 16 x 16 PNG, decoded to 8-bit RGBA, rows top to bottom.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned SIZE = 16;

bool fail(const std::string& message) {
    std::fprintf(stderr, "default_icon: %s\n", message.c_str());
    return false;
}

unsigned read_le(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

bool first_png(const std::vector<unsigned char>& ico, std::vector<unsigned char>& png) {
    if (ico.size() < 6 + 16 || read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1 ||
        read_le(ico, 4, 2) == 0) {
        return fail("not an icon file");
    }
    const unsigned width = ico[6] == 0 ? 256 : ico[6];
    const unsigned height = ico[7] == 0 ? 256 : ico[7];
    if (width != SIZE || height != SIZE) return fail("the first image is not 16 x 16");
    const std::size_t size = read_le(ico, 6 + 8, 4);
    const std::size_t offset = read_le(ico, 6 + 12, 4);
    if (offset > ico.size() || size > ico.size() - offset)
        return fail("the first image is cut off");
    png.assign(ico.begin() + static_cast<std::ptrdiff_t>(offset),
               ico.begin() + static_cast<std::ptrdiff_t>(offset + size));
    if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) {
        return fail("the first image is not stored as PNG");
    }
    return true;
}

struct Reader {
    const std::vector<unsigned char>* data;
    std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->at + count > reader->data->size()) png_error(png, "truncated PNG");
    std::copy_n(reader->data->begin() + static_cast<std::ptrdiff_t>(reader->at), count, out);
    reader->at += count;
}

// Decodes without any colour or gamma conversion: the system shows icon pixels as stored.
bool decode_rgba(const std::vector<unsigned char>& bytes, std::vector<std::uint8_t>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("libpng failed to start");
    }
    Reader reader{&bytes, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("the PNG image cannot be decoded");
    }
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != SIZE || png_get_image_height(png, info) != SIZE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("the PNG image is not 16 x 16");
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels.assign(SIZE * SIZE * 4, 0);
    for (unsigned row = 0; row < SIZE; ++row) rows.push_back(pixels.data() + row * SIZE * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool write_table(const std::string& path, const std::vector<std::uint8_t>& pixels) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// Generated from icons/icon.ico by the default_icon tool; do not edit.\n"
           "#include \"tray/default_icon.hpp\"\n\n"
           "namespace corvane {\n\n"
           "const shell::RgbaImage& default_window_icon() {\n"
           "    static const shell::RgbaImage image{16, 16, {\n";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out << (i % 16 == 0 ? "        " : " ") << static_cast<unsigned>(pixels[i]) << ',';
        if (i % 16 == 15) out << '\n';
    }
    out << "    }};\n    return image;\n}\n\n}  // namespace corvane\n";
    out.close();
    return out.good() || fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: default_icon ICO OUTPUT.cpp\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fail(std::string("cannot read ") + argv[1]);
        return 1;
    }
    const std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    std::vector<unsigned char> png;
    std::vector<std::uint8_t> pixels;
    if (!first_png(ico, png) || !decode_rgba(png, pixels) || !write_table(argv[2], pixels))
        return 1;
    return 0;
}
