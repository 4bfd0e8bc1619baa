// A stand-in for a file manager in the window tests: a small window at (1400, 100) that offers a
// text/uri-list, and a pointer driven through the X test extension that drags it from there to a
// point of the screen and drops it.
//
//     tavio_gtk_drag_source URI_LIST X Y
//
// Exit status 0 once the drop was accepted, 1 when the drag failed or ended refused, 2 on misuse.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>

namespace {

struct Drag {
    std::string uri_list;
    int to_x = 0, to_y = 0;
    int step = 0;
    int status = 1;
};

constexpr int kFromX = 1450, kFromY = 150;

// One pointer event every 50 ms: onto the source, press, 40 moves to the target, a still moment
// over it (the page asks for the data and answers), release.
gboolean drive(gpointer data) {
    auto* d = static_cast<Drag*>(data);
    Display* dpy = gdk_x11_get_default_xdisplay();
    const int s = d->step++;
    if (s == 0) {
        XTestFakeMotionEvent(dpy, -1, kFromX, kFromY, 0);
    } else if (s == 1) {
        XTestFakeButtonEvent(dpy, 1, True, 0);
    } else if (s < 42) {
        XTestFakeMotionEvent(dpy, -1, kFromX + (d->to_x - kFromX) * (s - 1) / 40,
                             kFromY + (d->to_y - kFromY) * (s - 1) / 40, 0);
    } else if (s < 62) {
        XTestFakeMotionEvent(dpy, -1, d->to_x + s % 2, d->to_y, 0);
    } else if (s == 62) {
        XTestFakeButtonEvent(dpy, 1, False, 0);
    } else if (s > 200) {
        gtk_main_quit();  // no end of the drag within 7 s: failed
        return G_SOURCE_REMOVE;
    }
    XFlush(dpy);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || !gtk_init_check(&argc, &argv)) return 2;
    Drag drag{argv[1], std::atoi(argv[2]), std::atoi(argv[3])};

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 1400, 100);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer d) {
                         const std::string& list = static_cast<Drag*>(d)->uri_list;
                         gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                                reinterpret_cast<const guchar*>(list.data()), static_cast<gint>(list.size()));
                     }),
                     &drag);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer d) {
                         if (gdk_drag_drop_succeeded(context)) static_cast<Drag*>(d)->status = 0;
                         gtk_main_quit();
                     }),
                     &drag);
    gtk_widget_show_all(window);
    g_timeout_add(50, drive, &drag);
    gtk_main();
    return drag.status;
}
