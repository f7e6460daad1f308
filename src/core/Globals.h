// TGlobals: the settings object, one per process.  It keeps the program's
// registry key open for the life of the process and offers the typed settings,
// the text codecs, the reading of result codes and the start-up registrations
// (the service and the Startup shortcut).  Nothing is cached: every accessor
// goes to the registry, every registration question to the system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace ravo {

// Has the control manager start the service again after a crash: after 60 s,
// twice, then no more; the count starts over after a day without one.  False
// when they were not set (StartupRegistration.cpp).
bool RegisterServiceFailureActions(const std::string& serviceName);

class TGlobals {
 public:
  // Chooses the root by the administrator test.
  TGlobals();
  // The root given (tests take both roots without changing the account).
  explicit TGlobals(RegistryRoot root);
  ~TGlobals();
  TGlobals(const TGlobals&) = delete;
  TGlobals& operator=(const TGlobals&) = delete;

  std::string KeyPath;
  ravo::Registry Registry;  // the open key; the main key except while moved

  // The root chosen at creation, where the main key lives.
  RegistryRoot MainRoot() const { return mainRoot_; }
  // Puts the key back on the main key, creation allowed (after a key movement).
  bool OpenMainKey();

  // Text codecs; ProtectQuery uses the program's query key.
  std::string EscapeUrlText(std::string_view text) const;
  std::string Base64Encode(std::string_view bytes) const;
  std::string Base64Decode(std::string_view text) const;
  std::string XorWithKey(std::string_view data, std::string_view key) const;
  std::string ProtectQuery(std::string_view url) const;

  // The result code of one answer line, or -1.
  int ParseResultCode(std::string_view line) const;

  // Account.
  std::string GetUsername();
  void SetUsername(const std::string& name);  // a new name also empties "Checked"
  std::string GetPassword();
  void SetPassword(const std::string& password);

  // Connection options.
  bool GetAltPort();
  void SetAltPort(bool on);
  // HTTPS to the update server ("SecureConnection"; false when absent).
  bool GetSecureConnection();
  void SetSecureConnection(bool on);
  bool GetUseProxy();
  void SetUseProxy(bool on);
  std::string GetProxyAddress();
  void SetProxyAddress(const std::string& host);
  std::string GetProxyPort();
  void SetProxyPort(const std::string& port);
  bool GetProxyAuth();
  void SetProxyAuth(bool on);
  std::string GetProxyUsername();
  void SetProxyUsername(const std::string& name);
  std::string GetProxyPassword();
  void SetProxyPassword(const std::string& password);

  // The update server's host: the "UpdateServer" value when present, else the
  // built-in host.
  std::string GetUpdateServer();
  // The port of the update server over HTTPS: "UpdateServerTlsPort" when it
  // holds a port number, else 443.
  std::string GetUpdateServerTlsPort();

  // Typed reads of the open key with the default rule of the settings: `create`
  // writes the default when the value is absent (or unusable).
  bool ReadBool(const std::string& name, bool fallback, bool create);
  int ReadInteger(const std::string& name, int fallback, bool create);
  std::string ReadString(const std::string& name, const std::string& fallback, bool create);

  // Start-up registration (StartupRegistration.cpp).  None shows a message;
  // results are flags or statuses that most callers ignore.
  std::string ServiceName;  // the program's service; tests register their own
  // How long, in milliseconds, turning service mode on waits for a running
  // service to stop before starting it again.
  unsigned ServiceStopWait = 10000;
  bool IsWinNT() const;
  bool ServiceInstalled() const;
  bool ServiceRunning() const;
  // An empty command line means the default: the executable's path in double
  // quotes, then " -service", the path as the system gives it.  Another
  // command line is code page 950 text.
  bool InstallService(const std::string& commandLine = {}) const;
  bool UninstallService() const;
  bool LaunchService() const;
  // Sends the stop control without waiting for the service to stop.
  bool StopService() const;
  // The options dialog's two sequences; both do nothing unless on NT and for
  // an administrator.  On: installs the service, or stops the installed one and
  // waits for it to stop, then starts it.  Off: stops and uninstalls a running
  // service; an installed stopped one stays.
  void TurnServiceModeOn() const;
  void TurnServiceModeOff() const;
  // Stops the service if it runs, then uninstalls it if it is installed.
  void RemoveRegistration() const;
  // RegisterServiceFailureActions for this service; InstallService and
  // TurnServiceModeOn set them.
  bool SetServiceFailureActions() const;

  // Paths here are in the system's own form (UTF-16 on Windows).
  std::filesystem::path GetShellFolder(const std::string& name) const;
  // Writes a shell link; ".lnk" is appended unless the path ends in exactly
  // that.  Returns 0 or the failure status.
  int CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& linkPath, int iconIndex,
                     const std::filesystem::path& iconFile, const std::string& arguments,
                     const std::string& description) const;
  // The user's Startup folder + "Varnel Ravo.lnk"; empty when the folder is unknown.
  std::filesystem::path StartupShortcutPath() const;
  // On: writes the Startup shortcut to the executable (replacing it).  Off:
  // deletes it if it exists.  True when the shortcut is then as asked.
  bool SetRunAtStartup(bool on) const;
  // The files directly in the folder, then the folder; subfolders stay.
  bool DeleteDirectory(const std::filesystem::path& folder) const;

 private:
  RegistryRoot mainRoot_;
};

}  // namespace ravo
