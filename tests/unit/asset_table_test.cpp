/*
 * Checks the built-in page assets against the page folder of the source checkout. Every file on
 * disk must come back from lookup_asset byte for byte, and the table must hold no other key.
 * Further tests pin down exact key matching, the single diagnostic line for a stream that fails to
 * decode, and how content-security-policy digests are gathered per page and merged into policy
 * directives. They also cover content types chosen by file extension and the response that bundles
 * body, type and policy. The disk-based helpers take the checkout's location from an environment
 * variable, so those tests need it set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "card/asset_lookup.hpp"
#include "card/asset_response.hpp"
#include "card/content_policy.hpp"
#include "unit/test_sha256.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::sha256_source;

// The page folder of this checkout. Under Wine the Unix root is drive Z:.
fs::path page_folder() {
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    // Without the variable the test is marked failed but carries on, and the callers then work
    // with an empty path.
    if (!source) {
        ADD_FAILURE() << "CORVANE_SOURCE_DIR is not set";
        return {};
    }
#ifdef _WIN32
    // For example a source of /home/x gives Z:/home/x/src.
    return fs::path(std::string("Z:") + source) / "src";
#else
    return fs::path(source) / "src";
#endif
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is reported as a test failure and yields an empty string.
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the page folder on disk, by its asset key.
std::map<std::string, std::string> files_on_disk() {
    std::map<std::string, std::string> files;
    const fs::path folder = page_folder();
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            // Keys are the path relative to the page folder with forward slashes and a leading
            // slash, so brand/logo-64.png becomes /brand/logo-64.png, the form lookup_asset is
            // asked for.
            std::string key = fs::relative(item.path(), folder).generic_string();
            key.insert(key.begin(), '/');
            files[key] = read_file(item.path());
        }
    }
    return files;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(TestSha256, MatchesPublishedVectors) {
    EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(sha256_source("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "'sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE='");
    EXPECT_EQ(sha256_source(std::string(1000, 'a')),
              "'sha256-Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM='");
}

TEST(LookupAsset, GivesBackEveryPageFileByteForByte) {
    const auto disk = files_on_disk();
    // These two files anchor the walk: if the folder is wrong or empty, the test stops here
    // instead of passing with nothing to compare.
    ASSERT_TRUE(disk.contains("/index.html"));
    ASSERT_TRUE(disk.contains("/brand/logo-64.png"));

    std::set<std::string> table_keys;
    for (const AssetEntry& entry : ASSET_TABLE.entries) {
        table_keys.emplace(entry.key);
    }
    std::set<std::string> disk_keys;
    for (const auto& [key, bytes] : disk) {
        disk_keys.insert(key);
        const auto found = lookup_asset(key);
        ASSERT_TRUE(found.has_value()) << key;
        EXPECT_EQ(found->size(), bytes.size()) << key;
        // The size check gives a short message; the byte comparison catches content that differs
        // at equal size.
        EXPECT_TRUE(as_text(*found) == bytes) << key;
    }
    // Set equality catches table entries with no file on disk, which the loop over disk files
    // cannot see.
    EXPECT_EQ(table_keys, disk_keys);
}

TEST(LookupAsset, KeysMatchOnlyExactly) {
    // Each near miss differs from a real key only by case, a missing or doubled slash, a trailing
    // blank, a dot segment, a backslash, a bare folder or nothing at all, so lookup must not
    // normalise keys.
    for (const char* key :
         {"/Index.html", "index.html", "/index.html ", "/index.htm", "//index.html",
          "/./index.html", "/brand\\logo-64.png", "/brand/", "/", ""}) {
        EXPECT_FALSE(lookup_asset(key).has_value()) << '"' << key << '"';
    }
}

TEST(LookupAsset, StreamThatDoesNotDecodeGivesNothingAndADiagnostic) {
    // Finds the real compressed index page so damaged copies of it can be made.
    const AssetEntry* index = nullptr;
    for (const AssetEntry& entry : ASSET_TABLE.entries) {
        if (entry.key == "/index.html") {
            index = &entry;
        }
    }
    ASSERT_NE(index, nullptr);
    std::vector<std::uint8_t> trailing(index->stored.begin(), index->stored.end());
    trailing.push_back(0x00);
    // Four broken streams: cut three bytes short, one stray byte after the end, eight bytes of
    // 0xff, and empty.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {index->stored.begin(), index->stored.end() - 3},  // truncated
        trailing,
        {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
        {},
    };
    for (const auto& stored : streams) {
        // A one-entry table per stream makes lookup_asset decode only the broken bytes; both
        // digest lists stay empty.
        const AssetEntry entries[] = {{"/broken.html", stored}};
        const AssetTable table{entries, {}, {}};
        std::vector<std::string> lines;
        // Lines reported during the lookup are gathered here so the test can require exactly one
        // per stream.
        DiagnosticCapture capture{[&](std::string_view line) { lines.emplace_back(line); }};
        EXPECT_FALSE(lookup_asset(table, "/broken.html").has_value()) << stored.size();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("asset /broken.html failed: ")) << lines[0];
    }
}

TEST(CspDigests, GlobalListIsTheDigestOfTheScriptForEveryPage) {
    const std::string expected = sha256_source(read_file(page_folder() / "main.js"));
    // A quoted base64 SHA-256 source is 53 characters: two quotes, the seven of sha256- and 44 of
    // base64.
    ASSERT_EQ(expected.size(), 53u);
    // A key with no page row still gets the global list, so an unknown page shows the same single
    // digest.
    for (const char* page : {"/index.html", "/no-such-page.html"}) {
        const auto digests = csp_digests_for(page);
        ASSERT_EQ(digests.size(), 1u) << page;
        EXPECT_EQ(digests[0].kind, CspDigestKind::script);
        EXPECT_EQ(digests[0].source, expected);
    }
}

TEST(CspDigests, PageRowFollowsTheGlobalList) {
    const CspDigest global[] = {{CspDigestKind::script, "'sha256-g'"}};
    const CspDigest own[] = {{CspDigestKind::style, "'sha256-s'"},
                             {CspDigestKind::script, "'sha256-x'"}};
    const PageDigests pages[] = {{"/a.html", own}, {"/b.html", {}}};
    const AssetTable table{{}, global, pages};

    auto sources = [&](std::string_view page) {
        std::vector<std::string_view> out;
        for (const CspDigest& d : csp_digests_for(table, page)) {
            out.push_back(d.source);
        }
        return out;
    };
    using List = std::vector<std::string_view>;
    // A page's own digests follow the global ones in their listed order, whatever their kind; an
    // empty row adds nothing, and matching is case-sensitive, so /A.html gets only the global
    // list.
    EXPECT_EQ(sources("/a.html"), (List{"'sha256-g'", "'sha256-s'", "'sha256-x'"}));
    EXPECT_EQ(sources("/b.html"), List{"'sha256-g'"});
    EXPECT_EQ(sources("/A.html"), List{"'sha256-g'"});
}

TEST(ContentPolicy, IndexPageAdmitsTheScriptByItsDigest) {
    const std::string digest = sha256_source(read_file(page_folder() / "main.js"));
    // The whole policy string is fixed, so any change to the base policy or to where the digest
    // goes shows here.
    EXPECT_EQ(content_security_policy_for("/index.html"),
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self' " +
                  digest);
}

TEST(ContentPolicy, DigestsGoToTheirDirectives) {
    const CspDigest both[] = {{CspDigestKind::script, "'sha256-A'"},
                              {CspDigestKind::style, "'sha256-B'"},
                              {CspDigestKind::script, "'sha256-C'"}};
    const CspDigest script_only[] = {{CspDigestKind::script, "'sha256-A'"}};
    struct Case {
        std::string_view policy;
        std::span<const CspDigest> digests;
        std::string_view expected;
    };
    // Each case gives policy in, digests, and policy out: digests join their own directive after
    // its sources, a missing script-src is built from default-src, with no directive to fall back
    // on nothing is added, and 'none' is dropped once a digest joins.
    const Case cases[] = {
        {"default-src 'self'; style-src 'self'; script-src 'self'", both,
         "default-src 'self'; style-src 'self' 'sha256-B'; script-src 'self' 'sha256-A' "
         "'sha256-C'"},
        {"default-src 'self'; script-src 'self'", {}, "default-src 'self'; script-src 'self'"},
        // Directive names are case-insensitive; stray blanks and empty directives go.
        {"  SCRIPT-SRC   'self'  ;; img-src data: ;", script_only,
         "SCRIPT-SRC 'self' 'sha256-A'; img-src data:"},
        // A kind that falls back to default-src keeps what default-src allowed.
        {"default-src 'self' data:", script_only,
         "default-src 'self' data:; script-src 'self' data: 'sha256-A'"},
        {"img-src 'self'", script_only, "img-src 'self'"},
        {"default-src 'self'; script-src 'none'", script_only,
         "default-src 'self'; script-src 'sha256-A'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add_digests_to_policy(c.policy, c.digests), c.expected) << c.policy;
    }
}

TEST(ContentPolicy, ContentTypeFollowsTheFileKind) {
    // The cases show the type following the extension of the last path segment without regard to
    // case: /photo.JPEG is JPEG, while /scripts.js/readme and /Makefile fall to octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/styles.css", "text/css; charset=utf-8"},
        {"/main.js", "text/javascript; charset=utf-8"},
        {"/brand/logo-64.png", "image/png"},
        {"/brand/brevant-logo.jpg", "image/jpeg"},
        {"/photo.JPEG", "image/jpeg"},
        {"/notes.txt", "application/octet-stream"},
        {"/scripts.js/readme", "application/octet-stream"},
        {"/Makefile", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) {
        EXPECT_EQ(content_type_for(key), type) << key;
    }
}

TEST(AssetResponse, HtmlCarriesThePolicyOtherFilesDoNot) {
    // The HTML response carries the decoded body, its type and the page's policy; the stylesheet
    // gets an empty policy, and an unknown key gets no response at all.
    const auto page = asset_response("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->body, lookup_asset("/index.html"));
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page->content_security_policy, content_security_policy_for("/index.html"));

    const auto style = asset_response("/styles.css");
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->content_type, "text/css; charset=utf-8");
    EXPECT_TRUE(style->content_security_policy.empty());

    EXPECT_FALSE(asset_response("/missing.html").has_value());
}

}  // namespace
}  // namespace corvane
