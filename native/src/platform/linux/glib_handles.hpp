#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace corvane::shell::gtk {

// Owners for the GLib objects this backend holds: each releases its object with GLib's own call.
struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GVariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;
using GErrorPtr = std::unique_ptr<GError, GErrorRelease>;
using GCharsPtr = std::unique_ptr<gchar, GFreeRelease>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantRelease>;

// The message of an error GLib handed back (and which this takes over), or `fallback`.
inline std::string take_error_text(GError* error, const char* fallback = "unknown error") {
    const GErrorPtr owned(error);
    return owned && owned->message != nullptr ? std::string(owned->message) : std::string(fallback);
}

}  // namespace corvane::shell::gtk
