#pragma once
// The agent's file downloads: the update-information file at every probe, the update's setup
// file and the inform file of an announcement, from a folder or a web address.
#include <windows.h>

#include <string>

#include "package/file_info.h"
#include "win/scoped_handle_win.h"

namespace velkor {

// Both downloads fetch `file_name` (cut to its file-name part) from `base`, a folder or web
// address (the test-mode folder in test mode): from the folder when the file is there, else from
// the web. On failure `error` says why.

// The update-information file, kept at InfoFilePath only when the data passed the checks (no
// error page; for a package with its publisher's key, a valid signature and a serial number not
// below the highest seen). True when it was kept.
bool DownloadInfoFile(const std::string& base, const std::string& file_name, std::string& error);

// A file the update information lists: the update's setup file (kUpdateFileKind) or the inform
// file (kInformFileKind), kept in the agent folder. A name or address that could reach another
// file than a fresh download is refused before any file operation. True when the file is there
// and carries the agent's package token; `error` stays empty when only the token check failed.
// With `held` given, the file that passed stays held there (see HoldCheckedDownload) for the
// caller to run and then delete.
bool DownloadListedFile(const std::string& base, const std::string& file_name, int kind,
                        std::string& error, ScopedHandle* held = nullptr);

// Opens the downloaded file at `path` so that nobody can write, replace or delete it while
// `held` keeps it open (others may still read it), then checks through CheckSecretToken that
// it belongs to the agent's package. What is checked is therefore what the caller goes on to
// use. True with the file held in `held`; false with nothing held when the file cannot be
// opened that way (someone else writes to it) or does not belong to the package.
bool HoldCheckedDownload(const std::string& path, int kind, ScopedHandle& held);

// Whether the file at `path` belongs to the same package as `descriptor`: kind 2 compares the
// package tokens of both files, kind 3 the token of an inform record; an invalid token never
// matches; any other kind is false.
bool CheckSecretToken(const TGFileInfo& descriptor, const std::string& path, int kind);

// For an agent whose package carries its publisher's key: whether the file behind `file` (which
// the caller holds open, allowing others only to read, until it has used the file) has the
// SHA-256 that the signed update-information file gives for kind 2 (SHA256OfUpdateFile) or kind
// 3 (SHA256OfInformFile); a trace line says why not. True, reading nothing, for a package
// without a key.
bool CheckPublishedDigest(const TGFileInfo& descriptor, HANDLE file, int kind);

// For an agent whose package carries its publisher's key: whether the downloaded setup file at
// `path` carries the same key, or the next key that the signed update-information file names
// (NewPublicKey, a change of keys). A package without a key, or with another, would take
// information that nobody signed, or that someone else signed: it is refused, with a trace line.
// True for an agent without a key.
bool CheckUpdatePublisherKey(const TGFileInfo& descriptor, const std::string& path);

// A stop someone asked for (wm_ShutDown, control code 30) ends the transfer under way at its next
// chunk, and keeps one from starting: what it would bring is abandoned anyway, and a slow server
// must not keep the agent from ending. The quit a one-shot check asks for itself is no such stop.
void AbortTransferIfStopPending();

// Shows the caption of the kind in the main window's status line, in the agent's message font.
void SetProgressCaption(int kind);

}  // namespace velkor
