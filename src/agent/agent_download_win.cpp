#include "agent/agent_download_win.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "agent/agent_host_win.h"
#include "agent/agent_settings_win.h"
#include "agent/eligibility.h"
#include "agent/schedule.h"
#include "agent/serial_record_win.h"
#include "base/dates.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/http_win.h"
#include "package/signature.h"
#include "package/signature_win.h"
#include "package/signed_info.h"
#include "package/token.h"
#include "package/update_info.h"
#include "ui/msg_box_win.h"
#include "win/files_win.h"
#include "win/system_info_win.h"
#include "win/ui_thread_win.h"

namespace velkor {

namespace {

// Full paths of two names that may be the same file, compared without regard to case.
bool SameFile(const std::string& a, const std::string& b) {
  char full_a[MAX_PATH * 2];
  char full_b[MAX_PATH * 2];
  const DWORD na = GetFullPathNameA(a.c_str(), sizeof full_a, full_a, nullptr);
  const DWORD nb = GetFullPathNameA(b.c_str(), sizeof full_b, full_b, nullptr);
  if (na == 0 || nb == 0 || na >= sizeof full_a || nb >= sizeof full_b) return false;
  return UpperAscii(std::string(full_a, na)) == UpperAscii(std::string(full_b, nb));
}

// The whole file, or an error when it is larger than an information file can be.
bool ReadLimitedFile(const std::string& path, std::string& data, std::string& error) {
  data = ReadFileToString(path, kMaxAgentInfoFileSize + 1);
  if (data.size() > kMaxAgentInfoFileSize) {
    data.clear();
    error = path + "<P><P>File too large !";
    return false;
  }
  return true;
}

// Folder source of kinds 2 and 3: file to file, never through memory. An older file of the
// same name goes first, so a failed copy cannot leave a stale file to pass the token check.
void CopyFromFolder(const std::string& source, const std::string& target, std::string& error) {
  if (SameFile(source, target)) return;
  DeleteFileA(target.c_str());
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
    error = "Unable to copy file <P>File: " + source;
    DeleteFileA(target.c_str());
  }
}

// The signature file beside an update-information file: from the same folder, or from the same
// web address; "" when there is none.
std::string FetchSignatureFile(const std::string& source, bool folder_source) {
  const std::string path = source + std::string(kSignatureFileSuffix);
  if (folder_source) return ReadFileToString(path, kMaxSignatureFileSize + 1);
  std::string error;
  std::string data;
  HTTP_DownloadFile_Incremental(nullptr, path, "", error, nullptr, data);
  return error.empty() ? data : std::string();
}

void ShowFolderProgress() {
  Host().Progress().DownloadProgressProc(0, 0, 10, "", 1, 0);
  for (int i = 0; i < 10; ++i) {
    Host().Progress().DownloadProgressProc(1, 0, 0, "", 0, 0);
    WaitPumping(300);
  }
  Host().Progress().DownloadProgressProc(0, 0, 0, "", 0, 0);
}

// Where a download comes from.
struct DownloadSource {
  std::string address;  // the folder or web address; the test-mode folder in test mode
  std::string name;     // the bare file name
  std::string source;   // address + "\" + name, or address + "/" + name once fetched from the web
  bool from_folder = false;  // the file was there as a file at address + "\" + name
};

DownloadSource SourceOf(const std::string& base, const std::string& file_name) {
  const AgentTickState& state = ProcessAgentState();
  DownloadSource from;
  from.name = FileNamePart(file_name);
  from.address = state.TestMode ? state.TestModeURL : base;
  from.source = from.address + "\\" + from.name;
  return from;
}

// Names and addresses of the setup and inform files come from the downloaded
// update-information file: one that could reach another file than a fresh download is refused
// before any file operation.
bool AcceptListedSource(const DownloadSource& from, std::string& error) {
  const AgentTickState& state = ProcessAgentState();
  std::string problem = DownloadFileNameProblem(from.name, OwnAgentFileNames());
  if (problem.empty() && !state.TestMode)
    problem = UpdateAddressProblem(from.address, !IsFolderAddress(Host().Descriptor().InfoUrl()));
  if (problem.empty()) return true;
  error = "Refused download (" + problem + "): " + from.source;
  DebugTrace("ERROR: " + error);
  return false;
}

// The most a transfer of `kind` may bring: the size the update information announced, within
// the tolerance of the size check before it (a server that answers the download with a larger
// size than it told the check is refused before anything is written); none for the information
// file itself, which is held in memory under its own limit.
std::int64_t AnnouncedSizeLimit(const AgentSettings& settings, int kind) {
  if (kind != kUpdateFileKind && kind != kInformFileKind) return -1;
  const std::int64_t announced =
      kind == kUpdateFileKind ? settings.SizeOfUpdateFile() : settings.SizeOfInformFile();
  return std::max<std::int64_t>(announced, 0) + kDownloadSizeTolerance - 1;
}

// Fetches the file from the folder when it is there as a file, else from the web (outside test
// mode, when connected), into `data` when `local` is empty, else into the file `local`. Shows
// the progress the kind asks for; the transfer's trace lines bracket it.
void Fetch(const AgentSettings& settings, int kind, const std::string& local, DownloadSource& from,
           std::string& data, std::string& error) {
  const AgentTickState& state = ProcessAgentState();
  from.from_folder = FileExists(from.source);
  ViewerWriteLine(GetCurrentProcessId(), " DownloadFileAU: ", BoolToText(from.from_folder), " ",
                  from.source);
  DebugTrace("TestMode=" + BoolToText(state.TestMode));
  DebugTrace("Download START: " + from.source);
  const bool interactive = state.CycleMode == kCycleInteractiveRunning;
  const bool show =
      ShowAgentDownloadProgress(kind, settings.RequestConfirmationBeforeDownload(), interactive);
  if (show) ShowWindow(Host().Window(), SW_SHOW);
  SetProgressCaption(kind);

  if (from.from_folder) {
    if (local.empty()) {
      ReadLimitedFile(from.source, data, error);
    } else {
      CopyFromFolder(from.source, local, error);
    }
    if (show) ShowFolderProgress();
  } else if (!state.TestMode && IsInternetConnected()) {
    WaitPumping(500);
    from.source = from.address + "/" + from.name;
    SetDownloadAbort(false);
    AbortTransferIfStopPending();
    HTTP_DownloadFile_Incremental(interactive ? Host().Window() : nullptr, from.source, local,
                                  error, &Host().Progress(), data, nullptr,
                                  AnnouncedSizeLimit(settings, kind));
    WaitPumping(500);
  } else {
    // Nothing was fetched: a failed transfer, not a file with a wrong token.
    error = NothingFetchedText(from.source, state.TestMode);
  }
  if (show) ShowWindow(Host().Window(), SW_HIDE);
  DebugTrace("Download END:   " + from.source);
}

// What the agent knows of itself for the check of signed information: its channel, the digest of
// its package token, the highest Serial it accepted (the larger of the machine's record and the
// setup-state file's), the copy it accepted last, and the time.
SignedInfoContext SignedInfoContextOf(const AgentSettings& settings) {
  const TGFileInfo& descriptor = Host().Descriptor();
  SignedInfoContext agent;
  agent.info_file_name = FileNamePart(descriptor.InfoFileName());
  std::string token;
  Sha256Digest digest;
  if (TryUnscrambleToken(descriptor.PackageToken(false), &token) && Sha256OfData(token, &digest))
    agent.token_digest = Sha256Text(digest);
  agent.highest_serial =
      std::max(settings.HighestSerial(),
               RecordedHighestSerial(SerialRecordName(agent.info_file_name, agent.token_digest)));
  agent.last_accepted = ReadFileToString(InfoFilePath(), kMaxAgentInfoFileSize + 1);
  agent.now = UnixTimeNow();
  return agent;
}

// A package with its publisher's key takes only a signed information file for its own product and
// channel that has not expired, and reads none of its keys before the signature held; the older
// local copy stays otherwise. The file's serial number, or -1 with `error` set.
std::int64_t CheckInfoSignature(const SignedInfoContext& agent, const DownloadSource& from,
                                const std::string& data, std::string& error) {
  const std::string signature = FetchSignatureFile(from.source, from.from_folder);
  const char* why = "";
  const bool signed_ok =
      VerifySignedData(Host().Descriptor().PublisherKeyText(), data, signature, &why);
  const SignedInfoVerdict verdict = CheckSignedInfo(signed_ok, why, data, agent);
  if (!verdict.accepted) {
    error = std::string("Refused update information (") + verdict.why + "): " + from.source;
    return -1;
  }
  DebugTrace("Update information signature verified, Serial=" + std::to_string(verdict.serial));
  return verdict.serial;
}

// Keeps the accepted information at InfoFilePath and records a higher serial number, in the
// machine's record and in the setup-state file. A file whose serial cannot be recorded is not
// taken (the copy accepted before comes back), so a later file can never go back behind it.
bool StoreInfoFile(const AgentSettings& settings, const SignedInfoContext* agent,
                   const std::string& data, std::int64_t serial, std::string& error) {
  if (!WriteStringToFile(InfoFilePath(), data)) {
    error = "Unable to write file <P>File: " + InfoFilePath();
    return false;
  }
  if (agent == nullptr || serial <= agent->highest_serial) return true;
  if (!RecordHighestSerial(SerialRecordName(agent->info_file_name, agent->token_digest), serial)) {
    error = "Refused update information (its Serial cannot be recorded: " +
            SystemErrorText(GetLastError()) + ")";
    if (agent->last_accepted.empty() || !WriteStringToFile(InfoFilePath(), agent->last_accepted))
      DeleteFileA(InfoFilePath().c_str());
    return false;
  }
  settings.SetHighestSerial(serial);
  return true;
}

// A failed transfer of a setup or inform file: a box when the user confirms downloads, else a
// trace line.
void ReportFailedTransfer(const AgentSettings& settings, const std::string& source,
                          const std::string& error) {
  if (source.size() > 2 && settings.RequestConfirmationBeforeDownload()) {
    const std::string message = DownloadFailureMessage(
        source, DownloadAborted(), settings.AgentText("s3", "File Download Aborted!"),
        settings.AgentText("s4", "File not Found!"),
        settings.AgentText("s5", "Unable to Download File!"));
    DebugTrace("ATTENTION: " + message);
    const AgentMsgBoxStyle style = settings.MsgBox();
    AttentionBox(0, message, style.attention_caption, 0, style.charset, style.buttons);
  } else {
    DebugTrace("ERROR: " + error);
  }
}

// Holds the fetched file `local` if it belongs to the agent's package (HoldCheckedDownload),
// handing the hold to `held` when given; deletes it and says so in a box otherwise.
bool KeepCheckedFile(const AgentSettings& settings, const std::string& local,
                     const std::string& source, int kind, ScopedHandle* held) {
  ScopedHandle checked;
  if (HoldCheckedDownload(local, kind, checked)) {
    if (held != nullptr) *held = std::move(checked);
    return true;
  }
  const std::string message = DescribeHtmlErrorPage(local, "", source, "Bad Secret Token!");
  DeleteFileA(local.c_str());
  DebugTrace("ERROR: " + message);
  const AgentMsgBoxStyle style = settings.MsgBox();
  ErrorBox(0, message, style.error_caption, style.charset, style.buttons);
  return false;
}

}  // namespace

void AbortTransferIfStopPending() {
  if (!StopRequestPending(ProcessAgentState()) || DownloadAborted()) return;
  DebugTrace("Stop pending, transfer aborted");
  SetDownloadAbort(true);
}

void SetProgressCaption(int kind) {
  const AgentSettings settings = OwnAgentSettings();
  std::string text;
  if (kind == kInfoFileKind) text = settings.AgentText("s31", "Downloading INFO File...");
  if (kind == kUpdateFileKind) text = settings.AgentText("s32", "Downloading UPDATE File...");
  if (kind == kInformFileKind) text = settings.AgentText("s33", "Downloading INFORM File...");
  const AgentMsgBoxStyle style = settings.MsgBoxFont();
  Host().Display().SetStatusText(text, style.font_name, style.font_size, style.charset);
}

bool CheckSecretToken(const TGFileInfo& descriptor, const std::string& path, int kind) {
  if (path.empty()) return false;
  if (kind == kUpdateFileKind) return TGFileInfo(path).SamePackageToken(descriptor);
  if (kind == kInformFileKind) {
    std::string text;
    std::string error;
    if (!ReadLimitedFile(path, text, error)) return false;
    return SameToken(SplitTokenRecord(text).token_field, descriptor.PackageToken(false));
  }
  return false;
}

bool CheckPublishedDigest(const TGFileInfo& descriptor, HANDLE file, int kind) {
  if (!descriptor.HasPublisherKey()) return true;
  const AgentSettings settings = OwnAgentSettings();
  const bool update = kind == kUpdateFileKind;
  const std::string digest =
      kind == kUpdateFileKind || kind == kInformFileKind
          ? settings.ReadText(settings.paths().info_file,
                              update ? kUpdateDigestSection : kInformDigestSection,
                              update ? kUpdateDigestKey : kInformDigestKey, "")
          : std::string();
  const char* why = "";
  if (FileMatchesDigest(file, digest, &why)) {
    DebugTrace(std::string(update ? "Update" : "Inform") + " file digest verified");
    return true;
  }
  DebugTrace(std::string("ERROR: ") + (update ? "update" : "inform") + " file refused, " + why);
  return false;
}

bool CheckUpdatePublisherKey(const TGFileInfo& descriptor, const std::string& path) {
  if (!descriptor.HasPublisherKey()) return true;
  P256PublicKey own, carried, next;
  const bool has_carried = ParsePublicKeyText(TGFileInfo(path).PublisherKeyText(), &carried);
  if (has_carried && ParsePublicKeyText(descriptor.PublisherKeyText(), &own) &&
      PublicKeyText(carried) == PublicKeyText(own))
    return true;
  const AgentSettings settings = OwnAgentSettings();
  const std::string named =
      settings.ReadText(settings.paths().info_file, kBindingSection, kKeyNewPublicKey, "");
  if (has_carried && ParsePublicKeyText(named, &next) &&
      PublicKeyText(carried) == PublicKeyText(next)) {
    DebugTrace("Update file carries the publisher's next key, named by the signed information");
    return true;
  }
  DebugTrace(std::string("ERROR: update file refused, it carries ") +
             (has_carried ? "another publisher key" : "no publisher key") +
             " and the signed information names no such next key");
  return false;
}

bool HoldCheckedDownload(const std::string& path, int kind, ScopedHandle& held) {
  held.reset();
  if (path.empty()) return false;
  // Read sharing only: the setup run reads the file by name while we hold it, nobody writes,
  // renames or deletes it until we let go.
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    DebugTrace("ERROR: downloaded file cannot be held (" + SystemErrorText(GetLastError()) +
               "): " + path);
    return false;
  }
  if (!CheckSecretToken(Host().Descriptor(), path, kind)) return false;
  // The announcement checks its digest where it reads the text; an update file is checked here,
  // on the handle that stays open until the setup run has read it.
  if (kind == kUpdateFileKind && !CheckPublishedDigest(Host().Descriptor(), file.get(), kind))
    return false;
  if (kind == kUpdateFileKind && !CheckUpdatePublisherKey(Host().Descriptor(), path)) return false;
  held = std::move(file);
  return true;
}

bool DownloadInfoFile(const std::string& base, const std::string& file_name, std::string& error) {
  const AgentSettings settings = OwnAgentSettings();
  error.clear();
  DownloadSource from = SourceOf(base, file_name);
  std::string data;
  Fetch(settings, kInfoFileKind, "", from, data, error);
  if (error.empty() && !data.empty()) error = DescribeHtmlErrorPage("", data, from.source, "");
  std::int64_t serial = -1;
  std::optional<SignedInfoContext> agent;
  if (error.empty() && !data.empty() && Host().Descriptor().HasPublisherKey()) {
    agent = SignedInfoContextOf(settings);
    serial = CheckInfoSignature(*agent, from, data, error);
  }
  bool stored = false;
  if (error.empty() && !data.empty())
    stored = StoreInfoFile(settings, agent ? &*agent : nullptr, data, serial, error);
  if (!error.empty()) DebugTrace("ERROR: " + error);
  return stored;
}

bool DownloadListedFile(const std::string& base, const std::string& file_name, int kind,
                        std::string& error, ScopedHandle* held) {
  const AgentSettings settings = OwnAgentSettings();
  error.clear();
  DownloadSource from = SourceOf(base, file_name);
  if (!AcceptListedSource(from, error)) return false;
  const std::string local = AgentFolder() + from.name;
  std::string data;
  Fetch(settings, kind, local, from, data, error);
  if (!error.empty()) {
    ReportFailedTransfer(settings, from.source, error);
    return false;
  }
  return KeepCheckedFile(settings, local, from.source, kind, held);
}

}  // namespace velkor
