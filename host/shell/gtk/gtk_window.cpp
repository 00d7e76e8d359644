/*
 * Wraps the one GtkApplicationWindow that holds the web view and carries out the shell's window
 * requests. Every request returns a closed-window failure once the destroy signal has cleared
 * window_. The maximize state comes from window-state events, and a requested state is reported by
 * is_maximized until the window manager confirms it or kPendingStateMs passes. Primary button
 * presses on the view are kept so start_dragging can begin a move drag for the page. Event
 * subscriptions are counted per name and cleared on each committed load and on destroy.
 */
#include "host/shell/gtk/gtk_window.h"

#include <cmath>
#include <cstdio>

namespace norvale {
namespace {

// How long a requested maximize or restore is reported before the window manager confirms it.
constexpr guint kPendingStateMs = 1500;

}  // namespace

// Takes its own reference to the view and builds and shows the window at once. Sizes become ints,
// and the minimums are rounded up with ceil, so 799.2 gives 800.
GtkShellWindow::GtkShellWindow(GtkApplication* app, WebKitWebView* view,
                               const WindowOptions& options)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {
  window_ = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_default_size(window, static_cast<int>(options.width),
                              static_cast<int>(options.height));
  // Only a minimum size hint is set; there is no maximum.
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(std::ceil(options.min_width));
  hints.min_height = static_cast<int>(std::ceil(options.min_height));
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  // The background shows before the page paints.
  char css[128];
  // Colour channels go into the rule as they are, while alpha becomes a fraction of 255, so 128
  // gives 0.502.
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %.3f); }",
                options.background.red, options.background.green, options.background.blue,
                options.background.alpha / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  // The same colour goes to the view, so the window and the view match until the page paints its
  // own background.
  const GdkRGBA background{options.background.red / 255.0, options.background.green / 255.0,
                           options.background.blue / 255.0, options.background.alpha / 255.0};
  webkit_web_view_set_background_color(view_, &background);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Presses and releases on the view are watched to keep the last primary press for
  // start_dragging.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // Maximizing before the window is shown makes it map maximized; maximized_ stays false until the
  // window-state event reports the change.
  if (options.maximized) gtk_window_maximize(window);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Removes the pending timeout so it cannot fire on a freed object. It disconnects the handlers
// that carry this before destroying the window, so on_destroy does not run here, then drops the
// view reference.
GtkShellWindow::~GtkShellWindow() {
  if (pending_timeout_ != 0) g_source_remove(pending_timeout_);
  if (last_press_ != nullptr) gdk_event_free(last_press_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
}

Status GtkShellWindow::closed_error() const {
  return Status::failure("窗口已关闭");
}

Status GtkShellWindow::minimize() {
  if (!window_) return closed_error();
  gtk_window_iconify(GTK_WINDOW(window_));
  return status_ok();
}

// The request is recorded first, so is_maximized reports it at once, even though the window
// manager acts later.
Status GtkShellWindow::maximize() {
  if (!window_) return closed_error();
  expect_maximized(true);
  gtk_window_maximize(GTK_WINDOW(window_));
  return status_ok();
}

Status GtkShellWindow::unmaximize() {
  if (!window_) return closed_error();
  expect_maximized(false);
  gtk_window_unmaximize(GTK_WINDOW(window_));
  return status_ok();
}

Status GtkShellWindow::unminimize() {
  if (!window_) return closed_error();
  gtk_window_deiconify(GTK_WINDOW(window_));
  return status_ok();
}

Status GtkShellWindow::show() {
  if (!window_) return closed_error();
  gtk_widget_show_all(window_);
  return status_ok();
}

Status GtkShellWindow::set_focus() {
  if (!window_) return closed_error();
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return status_ok();
}

Status GtkShellWindow::close() {
  if (!window_) return closed_error();
  gtk_window_close(GTK_WINDOW(window_));
  return status_ok();
}

// Needs a primary press that is still held: the saved press supplies the button, root position and
// time for the move drag. It is consumed so that one press starts at most one drag. Fails when no
// press is saved, for example after the button was released.
Status GtkShellWindow::start_dragging() {
  if (!window_) return closed_error();
  if (last_press_ == nullptr) return Status::failure("没有按下的鼠标左键，无法拖动窗口");
  const GdkEventButton& press = last_press_->button;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
  gdk_event_free(last_press_);
  last_press_ = nullptr;
  return status_ok();
}

// A pending request wins over the last state the window manager reported.
Result<bool> GtkShellWindow::is_maximized() {
  if (!window_) return Result<bool>::failure("窗口已关闭");
  return Result<bool>::success(requested_maximized_.value_or(maximized_));
}

// Asking for the state already reported drops any pending request without starting a timeout;
// otherwise the request is kept and the timeout restarts from now.
void GtkShellWindow::expect_maximized(bool maximized) {
  if (maximized == maximized_) {
    requested_maximized_.reset();
    return;
  }
  requested_maximized_ = maximized;
  if (pending_timeout_ != 0) g_source_remove(pending_timeout_);
  pending_timeout_ = g_timeout_add(kPendingStateMs, on_pending_timeout, this);
}

// Gives up on an unconfirmed request, so is_maximized falls back to the reported state.
gboolean GtkShellWindow::on_pending_timeout(gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->pending_timeout_ = 0;
  window->requested_maximized_.reset();
  return G_SOURCE_REMOVE;
}

// Counts listens per name, so two listens need two unlistens before the event stops.
void GtkShellWindow::subscribe(const std::string& event) {
  ++subscriptions_[event];
}

// Unlistening an unknown name does nothing; the entry is removed when its count reaches zero.
void GtkShellWindow::unsubscribe(const std::string& event) {
  const auto it = subscriptions_.find(event);
  if (it != subscriptions_.end() && --it->second <= 0) subscriptions_.erase(it);
}

bool GtkShellWindow::is_subscribed(const std::string& event) const {
  return subscriptions_.count(event) != 0;
}

// Only single primary presses are kept; double and triple clicks arrive with other event types and
// leave the saved press alone. A copy is stored because GTK owns the event.
gboolean GtkShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (window->last_press_ != nullptr) gdk_event_free(window->last_press_);
    window->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;  // the page gets the press as well
}

gboolean GtkShellWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A drag asked for after the button went up would leave the window stuck to the pointer.
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->button == GDK_BUTTON_PRIMARY && window->last_press_ != nullptr) {
    gdk_event_free(window->last_press_);
    window->last_press_ = nullptr;
  }
  return FALSE;
}

// Only changes to the maximized bit matter; a confirmed state clears any pending request and its
// timeout.
gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window->requested_maximized_.reset();
    if (window->pending_timeout_ != 0) {
      g_source_remove(window->pending_timeout_);
      window->pending_timeout_ = 0;
    }
  }
  return FALSE;
}

// After destroy, window_ is null, which every request checks, and subscriptions are gone, so no
// more events reach the page; the view stays referenced until the destructor.
void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->window_ = nullptr;
  window->subscriptions_.clear();
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts without listeners.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShellWindow*>(self)->subscriptions_.clear();
}

}  // namespace norvale
