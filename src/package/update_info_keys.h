#pragma once
// The section and key names of the update-information file: written by `velkor-pack publish` and
// `sign-info`, read by the agent at every probe. Both sides take them from here.

namespace velkor {

// Section NewSetup: the update itself.
inline constexpr char kNewSetupSection[] = "NewSetup";
inline constexpr char kKeyDownloadUrlUpdate[] = "DownloadURL_UPDATE";
inline constexpr char kKeyNameOfUpdateFile[] = "NameOfUpdateFile";
inline constexpr char kKeySizeOfUpdateFile[] = "SizeOfUpdateFile";
inline constexpr char kKeyVersionNew[] = "VersionNew";
inline constexpr char kKeyStamp[] = "Stamp";
inline constexpr char kKeyValidVersions[] = "ValidVersions";
inline constexpr char kKeyConfirmDownload[] = "RequestConfirmationBeforeDownload";
inline constexpr char kKeyConfirmDownloadForce[] = "RequestConfirmationBeforeDownloadForce";
inline constexpr char kKeyConfirmInstall[] = "RequestConfirmationBeforeInstall";
inline constexpr char kKeyConfirmInstallForce[] = "RequestConfirmationBeforeInstallForce";
inline constexpr char kKeyBackgroundUpdate[] = "BackgroundUpdate";
inline constexpr char kKeyShutDownMethod[] = "ShutDownMethod";
inline constexpr char kKeyRestartProcess[] = "RestartProcess";
inline constexpr char kKeyInformFinish[] = "InformFinish";
inline constexpr char kKeyRunningProcess[] = "RunningProcess";
inline constexpr char kKeyProgramName[] = "ProgramName";
inline constexpr char kKeyRemoveStartUpShortcut[] = "RemoveStartUpShortcut";
inline constexpr char kKeyRemoveCheckShortcut[] = "RemoveCheckForNewUpdateShortcut";

// Section General: whether the file announces (1) instead of updating.
inline constexpr char kGeneralSection[] = "General";
inline constexpr char kKeyAutoInform[] = "AutoInform";

// Section AutoInform: the announcement's inform file and window.
inline constexpr char kAutoInformSection[] = "AutoInform";
inline constexpr char kKeyDownloadUrlInform[] = "DownloadURL_INFORM";
inline constexpr char kKeyNameOfInformFile[] = "NameOfInformFile";
inline constexpr char kKeySizeOfInformFile[] = "SizeOfInformFile";
inline constexpr char kKeyAutoInformW[] = "AutoInformW";
inline constexpr char kKeyAutoInformH[] = "AutoInformH";

// Keys of a signed file (`--sign-key`): its serial and the digests of the files it names.
inline constexpr const char kSerialSection[] = "NewSetup";
inline constexpr const char kSerialKey[] = "Serial";
inline constexpr const char kUpdateDigestSection[] = "NewSetup";
inline constexpr const char kUpdateDigestKey[] = "SHA256OfUpdateFile";
inline constexpr const char kInformDigestSection[] = "AutoInform";
inline constexpr const char kInformDigestKey[] = "SHA256OfInformFile";

// Keys of a signed file that bind it to what the agent acts on: the product and channel it is for
// (the package's information file name and the digest of its package token), the time after which
// it no longer counts, and the key of a next package when the publisher changes keys.
inline constexpr const char kBindingSection[] = "General";
inline constexpr const char kKeyForInfoFile[] = "InfoFileName";
inline constexpr const char kKeyForPackageToken[] = "PackageTokenSHA256";
inline constexpr const char kKeyExpires[] = "Expires";
inline constexpr const char kKeyNewPublicKey[] = "NewPublicKey";

}  // namespace velkor
