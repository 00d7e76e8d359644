/*
 * Runs the host's single window inside a GtkApplication. run() initialises GTK, creates the thread
 * pool and the application, and the first activate calls the setup step; grant_bridge_access only
 * succeeds before create_window, so origins must be granted first. ensure_web_context builds one
 * WebKit context on first use, serving the embedded page scheme and watching downloads, and
 * create_window injects the bridge script and connects the view's signals. Page messages arrive in
 * on_script_message and pass through gate_. They are then answered at once on the main loop, or
 * pushed to the pool and answered later on the main loop. Events from any thread go through
 * event_sink and reach the page only while the window is open and the event is subscribed.
 */
#include "host/shell/gtk/gtk_shell.h"

#include <filesystem>
#include <iostream>
#include <string_view>

#include "host/shell/embedded_files.h"
#include "host/shell/page_files.h"

namespace norvale {
namespace {

// Upper bound on background commands running at once, given to g_thread_pool_new as its thread
// limit with exclusive FALSE, so threads are created as needed rather than up front.
constexpr int kBackgroundThreads = 8;

// A null text never matches, so callers can pass a URI straight from WebKit without checking it
// first.
bool starts_with(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

// Answers a bridge message with a JS string; the local reference to the value is released once it
// has been handed to the reply.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Closes the GtkWindow that holds the view; a view that is not inside a window is left alone.
void close_toplevel(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

// Carries one event from the calling thread to the main loop; created in event_sink and deleted by
// the destroy notify passed to g_main_context_invoke_full.
struct PendingEvent {
  GtkShell* shell;
  std::string event;
  nlohmann::json payload;
};

}  // namespace

// One background command in flight: it holds the reply and context references taken in
// on_script_message, and the answer computed on a pool thread until the main loop sends it. It is
// deleted by the destroy notify in run_background_call, whose destructor then drops both
// references.
struct GtkShell::BackgroundCall {
  GtkShell* shell;
  std::string command;
  nlohmann::json args;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string answer;

  ~BackgroundCall() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// The gate starts from make_bridge_secret() and static_bridge_origins(); grant_bridge_access
// widens its policy later.
GtkShell::GtkShell(GtkShellOptions options)
    : options_(std::move(options)), gate_(make_bridge_secret(), static_bridge_origins(), {}) {}

// The window goes first, so its view and signal handlers are gone, then downloads, which watch
// context_. The pool is freed with wait TRUE, so queued and running background calls finish before
// the context and application are released.
GtkShell::~GtkShell() {
  window_.reset();
  downloads_.reset();
  if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
  if (context_ != nullptr) g_object_unref(context_);
  if (app_ != nullptr) g_object_unref(app_);
}

void GtkShell::on_second_instance(std::function<void(ShellApp&)> callback) {
  second_instance_ = std::move(callback);
}

void GtkShell::register_commands(BridgeCommands commands) {
  gate_.set_commands(std::move(commands));
}

// The step runs on the first activate only; a failure stops the application and becomes run()'s
// result.
void GtkShell::on_setup(std::function<Status(ShellApp&)> step) {
  setup_ = std::move(step);
}

// The returned sink may be called from any thread. Each call copies the event and payload into a
// PendingEvent and queues it on the default main context, where deliver_event drops it unless the
// window is open and subscribed. The sink captures this, so it must not be called after the shell
// is destroyed.
PageEventSink GtkShell::event_sink() {
  return [this](const std::string& event, const nlohmann::json& payload) {
    // WebKit is only touched on the GTK main loop.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<PendingEvent*>(data);
          pending->shell->deliver_event(pending->event, pending->payload);
          return G_SOURCE_REMOVE;
        },
        new PendingEvent{this, event, payload},
        [](gpointer data) { delete static_cast<PendingEvent*>(data); });
  };
}

// Returns only when the application quits. Failures before the loop (no display, no pool) return
// at once; afterwards a setup failure takes precedence over the loop's exit code.
Status GtkShell::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return Status::failure("无法打开图形界面: 没有可用的显示（DISPLAY）");
  }
  GError* error = nullptr;
  // Created before the application, so the pool is ready for the first background message; each
  // pushed BackgroundCall is handed to run_background_call.
  pool_ = g_thread_pool_new(run_background_call, this, kBackgroundThreads, FALSE, &error);
  if (pool_ == nullptr) {
    std::string message = error ? error->message : "未知错误";
    g_clear_error(&error);
    return Status::failure("无法创建后台任务池: " + message);
  }
  // The application id makes GApplication single-instance: a later launch activates this running
  // instance, which on_activate routes to second_instance_.
  app_ = gtk_application_new(options_.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  // g_application_run wants a writable argv; only a fixed program name is passed, so the process's
  // own arguments never reach GApplication's option parsing.
  char program[] = "norvale-dashboard";
  char* argv[] = {program, nullptr};
  const int code = g_application_run(G_APPLICATION(app_), 1, argv);
  if (setup_error_) return Status::failure(*setup_error_);
  if (code != 0) return Status::failure("事件循环异常结束（" + std::to_string(code) + "）");
  return status_ok();
}

// The first activation runs setup; each later one is a relaunch forwarded to the second-instance
// callback. activated_ is set before setup runs, so an activation arriving during setup counts as
// a second instance.
void GtkShell::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->activated_) {
    // The host was started again; this is the running instance.
    if (shell->second_instance_) shell->second_instance_(*shell);
    return;
  }
  shell->activated_ = true;
  const Status done = shell->setup_ ? shell->setup_(*shell) : status_ok();
  if (!done) {
    shell->setup_error_ = done.error();
    // Quitting ends g_application_run, after which run() reports setup_error_.
    g_application_quit(G_APPLICATION(shell->app_));
  }
}

// Gives the monitor size in device pixels, as logical geometry times the scale factor: 1280x720 at
// scale 2 gives 2560x1440. Falls back to the first monitor when none is primary, and gives nothing
// without a display, a monitor or a positive size.
std::optional<MonitorSize> GtkShell::primary_monitor_size() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return MonitorSize{area.width * scale, area.height * scale};
}

// Adds the URL's origin to the bridge policy. It must happen before create_window, because the
// injected bridge script is built from the policy there. labels must be non-empty, but their
// contents are not used, and identifier appears only in messages.
Status GtkShell::grant_bridge_access(const std::string& identifier, const std::string& url,
                                     const std::vector<std::string>& labels) {
  if (window_) return Status::failure("授权 " + identifier + " 必须在窗口创建之前完成");
  auto origin = parse_origin(url);
  if (!origin) return Status::failure("URL 解析失败: " + url + ": " + origin.error());
  if (labels.empty()) return Status::failure("授权 " + identifier + " 没有指定窗口");
  gate_.policy().allow(std::move(origin).value());
  return status_ok();
}

// Builds the shared WebKit context once; later calls return at once. With a data folder, web data
// and caches go to its data and cache subfolders; without one, a plain context is created.
void GtkShell::ensure_web_context() {
  if (context_ != nullptr) return;
  WebKitWebsiteDataManager* manager = nullptr;
  if (!options_.data_folder.empty()) {
    const std::filesystem::path folder = options_.data_folder;
    manager = webkit_website_data_manager_new("base-data-directory", (folder / "data").c_str(),
                                              "base-cache-directory", (folder / "cache").c_str(),
                                              nullptr);
  }
  context_ = manager != nullptr ? webkit_web_context_new_with_website_data_manager(manager)
                                : webkit_web_context_new();
  // The local reference to the manager is released once the context has been created with it.
  if (manager != nullptr) g_object_unref(manager);

  // Requests to the embedded scheme go to on_embedded_request with this as data and no destroy
  // notify, so the shell must outlive the context.
  webkit_web_context_register_uri_scheme(context_, kEmbeddedScheme, on_embedded_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure and CORS-enabled, so pages on the embedded scheme count as secure contexts and can take
  // part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kEmbeddedScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEmbeddedScheme);
  // Although the page scheme counts as secure, WebKitGTK does not block the page's requests to a
  // data service at another PC's plain-HTTP address as mixed content (its check is for pages
  // loaded over HTTPS), so nothing here widens what the page may load. host/tests/lan checks it
  // against a data service at a non-loopback address in a real run.
  // The web UI speaks Chinese. Without this the page's language follows the process locale,
  // which is "C" on a bare system: not a language tag, and number formats built from it fail.
  const gchar* languages[] = {"zh-CN", "zh", nullptr};
  webkit_web_context_set_preferred_languages(context_, languages);
  // Download results reach the page through deliver_event, so the same open-window and
  // subscription checks apply to them.
  downloads_ = std::make_unique<GtkDownloads>(
      context_, [this](const std::string& event, const nlohmann::json& payload) {
        deliver_event(event, payload);
      });

  // Automation is opt-in; the session hook names the application and hands the driver the main
  // view.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// Only one window is supported, so a second call fails. The context is built on first use here,
// after grant_bridge_access calls have filled the policy.
Status GtkShell::create_window(const WindowOptions& options) {
  if (window_) return Status::failure("窗口 " + window_label_ + " 已存在");
  ensure_web_context();

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  // The handler is connected, with the bridge name as the signal detail, before the handler is
  // registered. Registration with a null world name uses the default script world.
  g_signal_connect(
      scripts, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
      G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          scripts, kBridgeHandlerName, nullptr)) {
    g_object_unref(scripts);
    return Status::failure("无法注册桥接消息通道");
  }
  // The bridge script comes first, so the window's own init scripts run after it at document
  // start; all of them are injected into the top frame only.
  std::vector<std::string> sources{bridge_script(gate_.secret(), gate_.policy())};
  sources.insert(sources.end(), options.init_scripts.begin(), options.init_scripts.end());
  for (const auto& source : sources) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }

  // Built with the shell's context and this content manager; the local reference to the manager is
  // released right after.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", scripts,
                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(scripts);
  // A new web view is a floating widget; sinking gives this function a real reference, which it
  // keeps until the window holds its own.
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  // window.open without a user gesture is refused here; other new-window requests are ignored in
  // on_decide_policy.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // WebKit asks to close the view when an automation session ends it.
  g_signal_connect(view, "close", G_CALLBACK(close_toplevel), nullptr);

  // The label is kept for window() lookups, and page_folder_ for on_embedded_request, which calls
  // it on each request.
  window_label_ = options.label;
  page_folder_ = options.page_folder;
  // The load starts before the window is shown, so that the web process starts and fetches the
  // page while the window is being mapped; the load's signals come from the main loop, after the
  // window below has connected to them.
  const std::string uri = options.start_page.embedded ? embedded_url(options.start_page.location)
                                                      : options.start_page.location;
  webkit_web_view_load_uri(view, uri.c_str());
  // The window takes its own reference to the view; the next line drops this function's one,
  // leaving the window as owner.
  window_ = std::make_unique<GtkShellWindow>(app_, view, options);
  g_object_unref(view);
  return status_ok();
}

// Only the single window's label matches; any other label, or no window, gives null.
ShellWindow* GtkShell::window(const std::string& label) {
  return window_ && label == window_label_ ? window_.get() : nullptr;
}

// Handles every bridge message from the page and returns TRUE on every path, so WebKit waits for
// the reply sent here or later from the pool. gate_.accept checks the message against the view's
// current URI.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  JSCContext* context = jsc_value_get_context(value);
  // Messages that arrive after the window closed still get a failure reply, so no message is left
  // unanswered.
  if (!shell->window_ || !shell->window_->is_open()) {
    reply_with(reply, context, encode_reply(Result<nlohmann::ordered_json>::failure("窗口已关闭")));
    return TRUE;
  }
  const char* uri = webkit_web_view_get_uri(shell->window_->view());
  std::string message;
  // A non-string message reaches the gate as an empty string.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text;
    g_free(text);
  }

  auto call = shell->gate_.accept(uri != nullptr ? uri : "", message);
  if (!call) {
    // Only errors starting with the access-denied prefix are logged, together with the page URI;
    // other rejections are only returned to the page.
    if (call.error().starts_with("拒绝访问")) {
      std::cout << "[窗口] " << call.error() << "（页面 " << (uri != nullptr ? uri : "") << "）"
                << std::endl;
    }
    reply_with(reply, context, encode_reply(Result<nlohmann::ordered_json>::failure(call.error())));
    return TRUE;
  }

  const BridgeCall& request = call.value();
  switch (request.kind) {
    // Listen and unlisten only adjust the window's subscription counts and succeed with null.
    case BridgeCall::Kind::kListen:
      shell->window_->subscribe(request.name);
      reply_with(reply, context, encode_reply(Result<nlohmann::ordered_json>::success(nullptr)));
      return TRUE;
    case BridgeCall::Kind::kUnlisten:
      shell->window_->unsubscribe(request.name);
      reply_with(reply, context, encode_reply(Result<nlohmann::ordered_json>::success(nullptr)));
      return TRUE;
    case BridgeCall::Kind::kInvoke:
      break;
  }

  const BridgeCommands& commands = shell->gate_.commands();
  // A command runs in the background only when the predicate is set and says so for its name;
  // every other command is dispatched below.
  if (commands.runs_in_background && commands.runs_in_background(request.name)) {
    // The reply and context are referenced so they stay valid after this handler returns;
    // BackgroundCall's destructor releases them.
    auto* background = new BackgroundCall{shell,
                                          request.name,
                                          request.args,
                                          webkit_script_message_reply_ref(reply),
                                          JSC_CONTEXT(g_object_ref(context)),
                                          {}};
    g_thread_pool_push(shell->pool_, background, nullptr);
    return TRUE;
  }
  // Immediate commands run here, on the GTK main loop, one at a time.
  const std::string answer = encode_reply(commands.dispatch(request.name, request.args));
  reply_with(reply, context, answer);
  return TRUE;
}

// Runs on a pool thread, so dispatch is called off the main loop and background commands must not
// touch GTK or WebKit; only the encoded answer is carried back.
void GtkShell::run_background_call(gpointer data, gpointer) {
  auto* call = static_cast<BackgroundCall*>(data);
  call->answer = encode_reply(call->shell->gate_.commands().dispatch(call->command, call->args));
  // The reply goes back on the main loop, after any event the command sent before it ended.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer done) -> gboolean {
        auto* finished = static_cast<BackgroundCall*>(done);
        reply_with(finished->reply, finished->context, finished->answer);
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer done) { delete static_cast<BackgroundCall*>(done); });
}

// Events are dropped when no window is open or the page has not subscribed to that name; the
// script is built with the bridge secret and run with no completion callback.
void GtkShell::deliver_event(const std::string& event, const nlohmann::json& payload) {
  if (!window_ || !window_->is_open() || !window_->is_subscribed(event)) return;
  const std::string script = event_script(gate_.secret(), event, payload);
  webkit_web_view_evaluate_javascript(window_->view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Allows about:, data: and blob: URLs and any URL the bridge policy allows; a null URI is refused.
bool GtkShell::may_navigate_to(const char* uri) const {
  if (uri == nullptr) return false;
  if (starts_with(uri, "about:") || starts_with(uri, "data:") || starts_with(uri, "blob:")) {
    return true;  // documents without an origin of their own never get the bridge
  }
  return gate_.policy().allows_url(uri);
}

// Only navigations and new-window requests are decided here; other decision types return FALSE and
// get WebKit's default. New windows are always refused and logged, and navigations are refused
// when may_navigate_to says no.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    std::cout << "[窗口] 已阻止打开新窗口: " << (uri != nullptr ? uri : "") << std::endl;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!shell->may_navigate_to(uri)) {
    std::cout << "[窗口] 已阻止跳转到 " << (uri != nullptr ? uri : "") << std::endl;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Reloads after any web process end not requested through the API, such as a crash or an exceeded
// memory limit, so the page comes back by itself.
void GtkShell::on_web_process_terminated(WebKitWebView* view,
                                         WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::cout << "[窗口] 页面进程意外结束，重新加载" << std::endl;
  webkit_web_view_reload(view);
}

// Names the application for the automation session and routes the session's web-view requests to
// on_automation_create_web_view.
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "norvale-dashboard");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkShell::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  // The driver works in the one main window; no other window is opened.
  auto* shell = static_cast<GtkShell*>(self);
  // Null when the window is closed, so the session gets no view.
  return shell->window_ && shell->window_->is_open() ? shell->window_->view() : nullptr;
}

// Serves the embedded scheme only for the embedded host. page_scheme_file gets the optional build
// folder from page_folder_, the embedded files and the path, and a null path is treated as "/".
// Any other host, or a failed lookup, finishes the request with a not-found error carrying the
// message.
void GtkShell::on_embedded_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto origin = parse_origin(uri != nullptr ? uri : "");
  const std::string path = webkit_uri_scheme_request_get_path(request) != nullptr
                               ? webkit_uri_scheme_request_get_path(request)
                               : "/";
  Result<PageFile> file = Result<PageFile>::failure("找不到页面文件: " + path);
  if (origin && origin.value().host == kEmbeddedHost) {
    const auto build = shell->page_folder_ ? shell->page_folder_() : std::nullopt;
    file = page_scheme_file(build, embedded_web_files(), path);
  }
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string& body = file.value().body;
  // The bytes copy the body, so the stream does not depend on file. Each local reference is
  // released once WebKit has the response.
  GBytes* data = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // WebKit takes a bare MIME type here; the page's files are UTF-8 either way.
  const std::string& type = file.value().content_type;
  // Strips any parameters, so "text/html; charset=utf-8" becomes "text/html"; a type without ';'
  // is kept whole, since find returns npos.
  webkit_uri_scheme_response_set_content_type(response, type.substr(0, type.find(';')).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace norvale
