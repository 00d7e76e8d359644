/*
 * Asks where to save each WebKit download and reports the outcome to the page. download-started
 * attaches a Pending record to the download as object data and connects three handlers:
 * decide-destination opens a modal save dialog and holds the download, the dialog's answer sets
 * the destination or cancels, failed records the error, and finished turns the record into one
 * kDownloadDoneEvent payload. active_ lists still-connected downloads so the destructor can
 * disconnect them and the context before this object goes away.
 */
#include "host/shell/gtk/gtk_downloads.h"

#include <iostream>

namespace norvale {
namespace {

constexpr char kPendingKey[] = "norvale-download";

// The folder the save dialog opens in: the user's download folder, else the home folder.
std::string start_folder() {
  // Falls back to the home folder when no download folder is set or it is not a directory.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Only a real toplevel becomes the dialog's parent; otherwise the dialog has none.
  return GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

// Copies a GLib-allocated string, frees it, and turns null into an empty string.
std::string take_string(gchar* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

}  // namespace

// What is known about one download; lives as data on the download object.
struct GtkDownloads::Pending {
  GtkWidget* dialog = nullptr;  // while the save dialog is open
  std::string path;             // the file the user chose
  // Set by a dialog cancel or a user-cancel failure; on_finished checks it before error.
  bool cancelled = false;
  std::string error;  // set when WebKit reports a failure
};

GtkDownloads::GtkDownloads(WebKitWebContext* context, EventSink deliver)
    : context_(WEBKIT_WEB_CONTEXT(g_object_ref(context))), deliver_(std::move(deliver)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
}

GtkDownloads::~GtkDownloads() {
  for (WebKitDownload* download : active_) g_signal_handlers_disconnect_by_data(download, this);
  g_signal_handlers_disconnect_by_data(context_, this);
  g_object_unref(context_);
}

void GtkDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<GtkDownloads*>(self)->active_.insert(download);
  // The destroy notify deletes the record when the download object is finalised.
  g_object_set_data_full(G_OBJECT(download), kPendingKey, new Pending{},
                         [](gpointer pending) { delete static_cast<Pending*>(pending); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
}

gboolean GtkDownloads::on_decide_destination(WebKitDownload* download, const gchar* suggested_name,
                                             gpointer) {
  auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(download), kPendingKey));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "保存文件", window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, "取消", GTK_RESPONSE_CANCEL,
      "保存", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  if (suggested_name != nullptr && *suggested_name != '\0') {
    gtk_file_chooser_set_current_name(chooser, suggested_name);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // The dialog keeps the download alive until it goes away.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_dialog_response), g_object_ref(download),
      [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
  // Kept so on_finished can close the dialog if the download ends first.
  pending->dialog = dialog;
  gtk_widget_show(dialog);
  // Since WebKitGTK 2.40 the download waits until a destination is set or it is cancelled.
  return TRUE;
}

void GtkDownloads::on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  // An extra reference: destroying the dialog below disconnects this handler, and its notify drops
  // the reference taken at connection, which could free the download while still used here.
  auto* download = WEBKIT_DOWNLOAD(g_object_ref(data));
  auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(download), kPendingKey));
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    path = take_string(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  }
  pending->dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));

  // An empty path means Cancel, a closed dialog or a choice with no local file name; each cancels
  // the download.
  if (path.empty()) {
    pending->cancelled = true;
    webkit_download_cancel(download);
  } else {
    // The 4.1 API documents a file URI here (WebKitGTK 2.50 also takes a plain path).
    const std::string uri = take_string(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    pending->path = path;
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.c_str());
  }
  g_object_unref(download);
}

void GtkDownloads::on_failed(WebKitDownload* download, GError* error, gpointer) {
  auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(download), kPendingKey));
  // The message is recorded either way; finished gives a user cancel precedence over it.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    pending->cancelled = true;
  }
  pending->error = error != nullptr && error->message != nullptr ? error->message : "未知错误";
}

void GtkDownloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<GtkDownloads*>(self);
  auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(download), kPendingKey));
  // WebKit gave up while the user was still choosing.
  if (pending->dialog != nullptr) {
    GtkWidget* dialog = pending->dialog;
    pending->dialog = nullptr;
    gtk_widget_destroy(dialog);
  }

  nlohmann::json payload;
  // Precedence: cancelled, then a recorded error, then no chosen path, and only then success with
  // the path and its base name.
  if (pending->cancelled) {
    payload = {{"ok", false}, {"cancelled", true}, {"error", "已取消保存"}};
  } else if (!pending->error.empty()) {
    payload = {{"ok", false}, {"cancelled", false}, {"error", "保存失败: " + pending->error}};
  } else if (pending->path.empty()) {
    payload = {{"ok", false}, {"cancelled", false}, {"error", "保存失败: 未知错误"}};
  } else {
    const std::string name = take_string(g_path_get_basename(pending->path.c_str()));
    std::cout << "[窗口] 已保存到 " << pending->path << std::endl;
    payload = {{"ok", true}, {"path", pending->path}, {"name", name}};
  }
  // Disconnected and dropped from active_ before delivering, so the destructor no longer touches
  // this download.
  g_signal_handlers_disconnect_by_data(download, self);
  downloads->active_.erase(download);
  downloads->deliver_(kDownloadDoneEvent, payload);
}

}  // namespace norvale
