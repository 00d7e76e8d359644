// The shell on GTK 3 + WebKitGTK 4.1: a GtkApplication (one instance per user and session),
// the page scheme norvale://localhost/ for the web UI carried in the executable, the bridge
// (script messages with reply, checked by origin and secret), background commands on a
// thread pool, and events handed to the page on the GTK main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/shell/bridge.h"
#include "host/shell/gtk/gtk_downloads.h"
#include "host/shell/gtk/gtk_window.h"
#include "host/shell/shell.h"

namespace norvale {

struct GtkShellOptions {
  std::string application_id;
  // Lets WebKitWebDriver drive the main window (WebKit's automation mode).
  bool automation = false;
  // Folder for the web view's own data (local storage, caches).
  std::string data_folder;
  // Copy the page's console messages to standard output.
  bool console_to_stdout = false;
};

class GtkShell final : public Shell, public ShellApp {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Shell
  void on_second_instance(std::function<void(ShellApp&)> callback) override;
  void register_commands(BridgeCommands commands) override;
  void on_setup(std::function<Status(ShellApp&)> step) override;
  PageEventSink event_sink() override;
  Status run() override;

  // ShellApp
  std::optional<MonitorSize> primary_monitor_size() override;
  Status grant_bridge_access(const std::string& identifier, const std::string& url,
                             const std::vector<std::string>& labels) override;
  Status create_window(const WindowOptions& options) override;
  ShellWindow* window(const std::string& label) override;

 private:
  struct BackgroundCall;
  static void on_activate(GApplication* app, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_embedded_request(WebKitURISchemeRequest* request, gpointer self);
  static void run_background_call(gpointer call, gpointer self);

  void ensure_web_context();
  void deliver_event(const std::string& event, const nlohmann::json& payload);
  bool may_navigate_to(const char* uri) const;

  GtkShellOptions options_;
  // The downloaded build the page scheme serves (see WindowOptions::page_folder).
  std::function<std::optional<std::filesystem::path>()> page_folder_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<GtkDownloads> downloads_;  // save dialogs for the page's downloads
  GThreadPool* pool_ = nullptr;
  BridgeGate gate_;
  std::string window_label_;
  std::unique_ptr<GtkShellWindow> window_;
  std::function<void(ShellApp&)> second_instance_;
  std::function<Status(ShellApp&)> setup_;
  bool activated_ = false;
  std::optional<std::string> setup_error_;
};

}  // namespace norvale
