// An error's kind: set where it is raised, kept by every layer that wraps
// it, replaced only by a layer that sets its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/error.hpp"

namespace vellora {
namespace {

// An error with a kind and one more cause, "idle", beneath it. The extra layer lets the cases tell
// the message of the layer that set the kind from the text of the deepest cause.
Error raised(ErrorKind kind) { return Error(kind, "no data from host for 30 s").caused_by("idle"); }

// Each row builds an error one way, then checks its kind both directly and through kind_of, along
// with the message that goes with the kind.
TEST(ErrorKinds, WrappingKeepsSettingOverridesForeignCausesAreInternal) {
    struct Case {
        std::string name;
        // A function and not a stored Error, so that the throwing and wrapping happen inside the
        // loop, under the name of the case.
        std::function<Error()> make;
        ErrorKind kind;
        // The text of the layer the kind came from. "wrapped twice" has "outer" and "middle" on
        // top, yet expects the text of raised(); after with_kind on the outer error it is that
        // error's own "sign-in refused".
        std::string kind_message;
    };
    const std::vector<Case> cases = {
        {"plain message", [] { return Error("boom"); }, ErrorKind::internal, "boom"},
        {"set where raised", [] { return raised(ErrorKind::network_stalled); }, ErrorKind::network_stalled,
         "no data from host for 30 s"},
        {"wrapped twice", [] { return Error("outer", Error("middle", raised(ErrorKind::network_stalled))); },
         ErrorKind::network_stalled, "no data from host for 30 s"},
        {"wrapped as std::exception",
         [] {
             // The reference keeps the temporary alive until the return. Its static type is
             // std::exception, so the kind has to be found from the object behind it.
             const std::exception& cause = raised(ErrorKind::checksum);
             return Error("outer", cause);
         },
         ErrorKind::checksum, "no data from host for 30 s"},
        {"with_context keeps it",
         [] {
             try {
                 with_context("reading x", [] { throw raised(ErrorKind::manifest_invalid); });
             } catch (const Error& e) {
                 return e;
             }
             // Reached only if with_context swallowed the exception. The kind of this error is
             // internal, so the case then fails on its expected manifest_invalid.
             return Error("not thrown");
         },
         ErrorKind::manifest_invalid, "no data from host for 30 s"},
        {"setting overrides the cause's",
         [] { return Error("sign-in refused", raised(ErrorKind::http_status)).with_kind(ErrorKind::auth_blocked); },
         ErrorKind::auth_blocked, "sign-in refused"},
        {"foreign cause", [] { return Error("outer", std::runtime_error("bad")); }, ErrorKind::internal, "outer"},
        {"foreign cause of a full disk",
         [] {
             // Unlike the runtime_error above, this foreign exception carries an error code. No
             // space on the device becomes disk_full, and the message is then the exception's
             // what(), not "outer".
             return Error("outer", std::filesystem::filesystem_error(
                                       "write", std::make_error_code(std::errc::no_space_on_device)));
         },
         ErrorKind::disk_full,
         std::filesystem::filesystem_error("write", std::make_error_code(std::errc::no_space_on_device)).what()},
        {"OS reason of a refused permission",
         [] { return Error("failed to write x").caused_by(std::make_error_code(std::errc::permission_denied)); },
         ErrorKind::disk_permission, "failed to write x"},
        {"OS reason of a read-only disk",
         [] { return Error("failed to write x").caused_by(std::make_error_code(std::errc::read_only_file_system)); },
         ErrorKind::disk_permission, "failed to write x"},
        {"other OS reason keeps the kind",
         [] { return Error("outer", raised(ErrorKind::busy)).caused_by(std::make_error_code(std::errc::io_error)); },
         ErrorKind::busy, "no data from host for 30 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error e = c.make();
        EXPECT_EQ(e.kind(), c.kind);
        // The cast makes kind_of see only the base type, as a handler catching std::exception
        // would.
        EXPECT_EQ(kind_of(static_cast<const std::exception&>(e)), c.kind);
        EXPECT_EQ(e.kind_message(), c.kind_message);
    }
    EXPECT_EQ(kind_of(std::runtime_error("x")), ErrorKind::internal);
}

TEST(ErrorKinds, TheKindLeavesTheTextAlone) {
    // The stalled kind comes in with the wrapped cause, then the OS reason replaces it with
    // disk_full. Not every OS reason does so: io_error in the table above leaves busy in place.
    Error e = Error("outer", raised(ErrorKind::network_stalled)).caused_by(std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(e.message(), "outer");
    // The chain reads from the outside in, joined by ": ". The OS reason comes last, after "idle",
    // although caused_by was called on the outer error.
    EXPECT_EQ(e.chain_text(), "outer: no data from host for 30 s: idle: " +
                                  std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(e.kind(), ErrorKind::disk_full);
}

TEST(ErrorKinds, WireNames) {
    // The names are spelled out because readers of the wire compare these exact strings. The loop
    // checks only the kinds listed, so a new ErrorKind needs its own row here.
    const std::vector<std::pair<ErrorKind, std::string>> names = {
        {ErrorKind::internal, "internal"},
        {ErrorKind::network_unreachable, "network.unreachable"},
        {ErrorKind::network_timeout, "network.timeout"},
        {ErrorKind::network_stalled, "network.stalled"},
        {ErrorKind::network_tls, "network.tls"},
        {ErrorKind::http_status, "http.status"},
        {ErrorKind::auth_bad_credentials, "auth.bad_credentials"},
        {ErrorKind::auth_totp_required, "auth.totp_required"},
        {ErrorKind::auth_totp_wrong, "auth.totp_wrong"},
        {ErrorKind::auth_blocked, "auth.blocked"},
        {ErrorKind::disk_full, "disk.full"},
        {ErrorKind::disk_permission, "disk.permission"},
        {ErrorKind::java_missing, "java.missing"},
        {ErrorKind::java_unusable, "java.unusable"},
        {ErrorKind::manifest_invalid, "manifest.invalid"},
        {ErrorKind::checksum, "checksum"},
        {ErrorKind::cancelled, "cancelled"},
        {ErrorKind::busy, "busy"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(kind_name(kind), name);
}

}  // namespace
}  // namespace vellora
