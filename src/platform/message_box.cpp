#include "platform/message_box.hpp"

#include "platform/x_errors.hpp"
#include "screen/font.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int margin = 16;
constexpr int button_width = 75;
constexpr int button_height = 23;
constexpr int button_gap = 8;
constexpr int strip_height = button_height + 2 * 10;
constexpr int minimum_width = 180;

void fill(std::vector<std::uint32_t>& px, int stride, const box_rect& r, std::uint32_t colour) {
    for (int y = r.y; y < r.y + r.height; ++y)
        std::fill_n(px.begin() + static_cast<std::ptrdiff_t>(y) * stride + r.x, r.width, colour);
}

void frame_rect(std::vector<std::uint32_t>& px, int stride, const box_rect& r, int thickness,
                std::uint32_t colour) {
    fill(px, stride, {r.x, r.y, r.width, thickness}, colour);
    fill(px, stride, {r.x, r.y + r.height - thickness, r.width, thickness}, colour);
    fill(px, stride, {r.x, r.y, thickness, r.height}, colour);
    fill(px, stride, {r.x + r.width - thickness, r.y, thickness, r.height}, colour);
}

void draw_text(std::vector<std::uint32_t>& px, int stride, int left, int top,
               std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = screen::font_8x16[static_cast<std::uint8_t>(text[i])];
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col))
                    px[static_cast<std::size_t>(top + row) * stride + left +
                       static_cast<int>(i) * 8 + col] = box_ink;
    }
}

} // namespace

box_layout lay_out_box(box_kind kind, std::string_view message) {
    box_layout b;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        b.lines.emplace_back(
            message.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (kind == box_kind::yes_no)
        b.labels = {"Yes", "No"};
    else
        b.labels = {"OK"};
    std::size_t longest = 0;
    for (const auto& line : b.lines)
        longest = std::max(longest, line.size());
    const int text_width = static_cast<int>(longest) * 8;
    const int buttons_width =
        static_cast<int>(b.labels.size()) * (button_width + button_gap) - button_gap;
    b.width = std::max({minimum_width, text_width + 2 * margin, buttons_width + 2 * margin});
    b.text_left = margin;
    b.text_top = margin;
    const int text_height = static_cast<int>(b.lines.size()) * box_line_height;
    b.height = margin + text_height + margin + strip_height;
    int x = b.width - margin - buttons_width;
    const int y = b.height - strip_height + (strip_height - button_height) / 2;
    for (std::size_t i = 0; i < b.labels.size(); ++i) {
        b.buttons.push_back({x, y, button_width, button_height});
        x += button_width + button_gap;
    }
    return b;
}

std::vector<std::uint32_t> draw_box(const box_layout& b, int focused) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(b.width) * b.height, box_paper);
    fill(px, b.width, {0, b.height - strip_height, b.width, strip_height}, box_strip);
    for (std::size_t i = 0; i < b.lines.size(); ++i)
        draw_text(px, b.width, b.text_left, b.text_top + static_cast<int>(i) * box_line_height,
                  b.lines[i]);
    for (std::size_t i = 0; i < b.buttons.size(); ++i) {
        const box_rect& r = b.buttons[i];
        fill(px, b.width, r, box_button_face);
        const bool has_focus = static_cast<int>(i) == focused;
        frame_rect(px, b.width, r, has_focus ? 2 : 1, has_focus ? box_focus_edge : box_button_edge);
        const std::string& label = b.labels[i];
        draw_text(px, b.width, r.x + (r.width - static_cast<int>(label.size()) * 8) / 2,
                  r.y + (r.height - 16) / 2, label);
    }
    return px;
}

box_key_effect box_key_press(box_kind kind, box_key key, int focused) {
    const int count = kind == box_kind::yes_no ? 2 : 1;
    switch (key) {
    case box_key::enter:
    case box_key::space:
        return {focused, -1};
    case box_key::escape:
        // The Yes/No box has no cancel; the OK box closes as its one button does.
        return {kind == box_kind::ok ? 0 : -1, -1};
    case box_key::letter_y:
        return {kind == box_kind::yes_no ? 0 : -1, -1};
    case box_key::letter_n:
        return {kind == box_kind::yes_no ? 1 : -1, -1};
    case box_key::tab:
    case box_key::right:
    case box_key::down:
        return {-1, (focused + 1) % count};
    case box_key::back_tab:
    case box_key::left:
    case box_key::up:
        return {-1, (focused + count - 1) % count};
    case box_key::other:
        break;
    }
    return {};
}

namespace {

box_key key_of(KeySym sym, unsigned state) {
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return box_key::enter;
    case XK_space:
        return box_key::space;
    case XK_Escape:
        return box_key::escape;
    case XK_Tab:
        return (state & ShiftMask) ? box_key::back_tab : box_key::tab;
    case XK_ISO_Left_Tab:
        return box_key::back_tab;
    case XK_Left:
    case XK_KP_Left:
        return box_key::left;
    case XK_Right:
    case XK_KP_Right:
        return box_key::right;
    case XK_Up:
    case XK_KP_Up:
        return box_key::up;
    case XK_Down:
    case XK_KP_Down:
        return box_key::down;
    case XK_y:
    case XK_Y:
        return box_key::letter_y;
    case XK_n:
    case XK_N:
        return box_key::letter_n;
    default:
        return box_key::other;
    }
}

void set_atoms(Display* d, Window w, const char* property,
               std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names)
        atoms.push_back(XInternAtom(d, name, False));
    XChangeProperty(d, w, XInternAtom(d, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

// Where the box goes: centred over the owner, else over the screen.
void centre(Display* d, Window owner, int width, int height, int& x, int& y) {
    const int screen = DefaultScreen(d);
    int cx = DisplayWidth(d, screen) / 2;
    int cy = DisplayHeight(d, screen) / 2;
    XWindowAttributes a;
    Window child;
    int rx = 0, ry = 0;
    if (owner != 0 && XGetWindowAttributes(d, owner, &a) &&
        XTranslateCoordinates(d, owner, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) {
        cx = rx + a.width / 2;
        cy = ry + a.height / 2;
    }
    x = std::max(0, cx - width / 2);
    y = std::max(0, cy - height / 2);
}

struct box_window {
    Display* d = nullptr;
    Window w = 0;
    XImage* image = nullptr;
    std::vector<std::uint32_t> pixels;

    ~box_window() {
        if (image) {
            image->data = nullptr; // ours, not Xlib's
            XDestroyImage(image);
        }
        if (d) {
            if (w) XDestroyWindow(d, w);
            forget_box_display(d);
            XCloseDisplay(d);
        }
    }
};

box_result refuse(const char* why) {
    std::fprintf(stderr, "tractor_cg: the message box cannot be shown (%s); taken as Yes\n", why);
    std::fflush(stderr);
    return box_result::not_shown;
}

} // namespace

box_result show_box(box_kind kind, std::string_view caption, std::string_view message,
                    unsigned long owner) {
    box_window bw;
    bw.d = XOpenDisplay(nullptr);
    if (!bw.d) return refuse("no X display");
    remember_box_display(bw.d);
    Display* d = bw.d;
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF)
        return refuse("the screen is not 24-bit true colour");

    const box_layout layout = lay_out_box(kind, message);
    int focused = 0; // Yes, resp. OK, is the default button
    int x = 0, y = 0;
    centre(d, owner, layout.width, layout.height, x, y);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = box_paper;
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    bw.w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(layout.width),
                         static_cast<unsigned>(layout.height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    const Window w = bw.w;
    const std::string title(caption);
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XClassHint class_hint{const_cast<char*>("tractor_cg"), const_cast<char*>("tractor_cg")};
    XSetClassHint(d, w, &class_hint);
    if (owner != 0) XSetTransientForHint(d, w, owner);
    set_atoms(d, w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    set_atoms(d, w, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL"});
    Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &delete_window, 1);
    XSizeHints size{};
    size.flags = PPosition | USPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = layout.width;
    size.min_height = size.max_height = layout.height;
    XSetWMNormalHints(d, w, &size);
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(d, w, &wm);

    bw.pixels = draw_box(layout, focused);
    bw.image =
        XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                     reinterpret_cast<char*>(bw.pixels.data()), static_cast<unsigned>(layout.width),
                     static_cast<unsigned>(layout.height), 32, 0);
    if (!bw.image || bw.image->bits_per_pixel != 32) return refuse("no 32-bit image format");
    const GC gc = DefaultGC(d, screen);
    XMapRaised(d, w);
    XSync(d, False);
    if (box_display_failed(d)) return refuse("the X server refused the window");

    auto paint = [&] {
        bw.pixels = draw_box(layout, focused);
        bw.image->data = reinterpret_cast<char*>(bw.pixels.data());
        XPutImage(d, w, gc, bw.image, 0, 0, 0, 0, static_cast<unsigned>(layout.width),
                  static_cast<unsigned>(layout.height));
        XFlush(d);
    };

    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    int pressed = -1;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        int choose = -1;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) paint();
            break;
        case MapNotify:
            // Without a window manager nobody else gives the box the keyboard.
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            break;
        case KeyPress: {
            char buffer[8];
            KeySym sym = NoSymbol;
            XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
            const box_key_effect effect = box_key_press(kind, key_of(sym, e.xkey.state), focused);
            if (effect.focus >= 0 && effect.focus != focused) {
                focused = effect.focus;
                paint();
            }
            choose = effect.choose;
            break;
        }
        case ButtonPress:
            pressed = -1;
            if (e.xbutton.button == Button1)
                for (std::size_t i = 0; i < layout.buttons.size(); ++i)
                    if (layout.buttons[i].contains(e.xbutton.x, e.xbutton.y))
                        pressed = static_cast<int>(i);
            break;
        case ButtonRelease:
            if (e.xbutton.button == Button1 && pressed >= 0 &&
                layout.buttons[static_cast<std::size_t>(pressed)].contains(e.xbutton.x,
                                                                           e.xbutton.y))
                choose = pressed;
            pressed = -1;
            break;
        case ClientMessage:
            // The window manager's close: the Yes/No box offers no cancel.
            if (e.xclient.message_type == protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == delete_window && kind == box_kind::ok)
                choose = 0;
            break;
        default:
            break;
        }
        if (choose >= 0) {
            if (kind == box_kind::ok) return box_result::ok;
            return choose == 0 ? box_result::yes : box_result::no;
        }
    }
}

} // namespace platform
