#pragma once
// The two folders of an assembly below the player's game directory:
//   data directory  <root>/game_data/assembly/<folder>  (assembly manifest, version files)
//   game directory  <root>/game/assembly/<folder>       (game files, optional mods; the game's cwd)
// and the lock files of whoever writes below the root (folder_lock.hpp):
//   <root>/game_data/locks/assembly-<folder>.lock, javaagent.lock, runtime-<jdk>.lock
// and the index of the files an install has verified (verified_index.hpp):
//   <root>/game_data/verified/assembly-<folder>.index
// where <folder> is assembly_folder_name(name).
#include <filesystem>
#include <string>

#include "models/catalogue.hpp"

namespace vellora::services::launcher {

// Folder name of an assembly: trimmed; ASCII letters, digits, "-", "." and
// "_" kept, everything else "_"; runs of "_" collapsed; "default" when empty
// or made of dots only.
std::string sanitize_assembly_name(const std::string& name);
// The sanitised name, and for a name beyond ASCII "-" and six hexadecimal
// digits of its (trimmed) hash besides, so that "Лето" and "Зима" do not share
// "_". ASCII names keep the sanitised name, the folder they always had.
std::string assembly_folder_name(const std::string& name);

std::filesystem::path assembly_data_directory(const std::filesystem::path& root, const models::ServerProfile& profile);
std::filesystem::path assembly_game_directory(const std::filesystem::path& root, const models::ServerProfile& profile);
// The locks live in a folder of their own: outside what they guard, so that a
// clean-up, a reset or a runtime's replacement never removes one, and where
// no assembly's name can collide with anything else.
std::filesystem::path assembly_lock_file(const std::filesystem::path& root, const models::ServerProfile& profile);
std::filesystem::path agent_lock_file(const std::filesystem::path& root);
// Beside the locks and for the same reason: outside both folders of the
// assembly, so that their clean-up never sees it.
std::filesystem::path assembly_verified_index_file(const std::filesystem::path& root,
                                                   const models::ServerProfile& profile);
// `runtime` is the runtime's folder name ("jdk21").
std::filesystem::path runtime_lock_file(const std::filesystem::path& root, const std::string& runtime);

// Removes a folder with everything in it; a path whose metadata cannot be
// read is fine. Failure: "failed to remove {}" with the system's reason.
void remove_directory_if_exists(const std::filesystem::path& path);

}  // namespace vellora::services::launcher
