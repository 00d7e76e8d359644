// One GTK window holding a WebKit web view: the window operations of the shell, the state the
// bridge needs per page (event subscriptions) and the mouse press that starts a drag.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "host/shell/shell.h"

namespace norvale {

class GtkShellWindow final : public ShellWindow {
 public:
  // Takes a reference on `view` and puts it into a new window of `app`.
  GtkShellWindow(GtkApplication* app, WebKitWebView* view, const WindowOptions& options);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  Status minimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status unminimize() override;
  Status show() override;
  Status set_focus() override;
  Status close() override;
  Status start_dragging() override;
  Result<bool> is_maximized() override;

  WebKitWebView* view() const { return view_; }
  bool is_open() const { return window_ != nullptr; }

  // Event names the current page listens to, counted per listen() call.
  void subscribe(const std::string& event);
  void unsubscribe(const std::string& event);
  bool is_subscribed(const std::string& event) const;

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_pending_timeout(gpointer self);
  Status closed_error() const;
  void expect_maximized(bool maximized);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkEvent* last_press_ = nullptr;  // the primary-button press still held on the web view
  bool maximized_ = false;
  std::optional<bool> requested_maximized_;  // until the window manager confirms it
  guint pending_timeout_ = 0;
  std::map<std::string, int> subscriptions_;
};

}  // namespace norvale
