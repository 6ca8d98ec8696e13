#include "tools/zevcc/ShapeCompiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <queue>
#include <set>

namespace zevcc {

int16_t ScaleExponent(int32_t v) {
    if (v > 16383) {
        int16_t halvings = 0;
        while (v > 16383) v >>= 1, ++halvings;
        return int16_t(-halvings);
    }
    if (v == 0) return 6;
    if (v < 0) return 0; // never a size; keeps the loop below finite
    int16_t doublings = 0;
    while (v < 16384) v <<= 1, ++doublings;
    return int16_t(doublings - 1);
}

double ShapeRadius(const ShapeModel& m) {
    double r = 0;
    for (const Vec3& v : m.vertices) r = std::max(r, v.length());
    return r;
}

namespace {

enum class Kind { Polygon, GroundPatch, Hidden, Lights };

// A face prepared for checking and ordering (world units).
struct Prepared {
    int source = 0;           // index in the model's faces
    Kind kind = Kind::Polygon;
    bool plane = false;       // has a plane (lights and short hidden faces have none)
    bool twoSided = false;
    Vec3 normal{0, 1, 0};     // unit
    double d = 0;             // plane: normal . p = d
    std::vector<int> vertices;
    bool inside = false;      // lies on another face, back to back: never seen
};

Kind KindOf(uint16_t flags) {
    if (flags & formats::kFaceGroundPatch) return Kind::GroundPatch;
    if (flags & (formats::kFaceLargeDots | formats::kFaceFixedDots)) return Kind::Lights;
    if (flags & formats::kFaceHidden) return Kind::Hidden;
    return Kind::Polygon;
}

class Compiler {
public:
    Compiler(const ShapeModel& m, const ColourLookup& colour, const ShapeOptions& o)
        : m_(m), colour_(colour), o_(o), vertices_(m.vertices) {
        for (const Vec3& v : vertices_) extent_ = std::max(extent_, v.length());
        eps_ = 1e-6 * extent_ + 1e-4;
    }

    formats::Shape run() {
        prepare();
        if (o_.bsp || m_.bsp)
            bspOrder();
        else if (!fixedOrder())
            approximateOrder();
        return emit();
    }

private:
    [[noreturn]] void fail(const ShapeFace& f, const std::string& msg) const {
        throw CompileError(f.at, "shape " + m_.name + ": " + msg);
    }

    Vec3 at(int v) const { return vertices_[size_t(v)]; }

    void prepare() {
        for (size_t i = 0; i < m_.faces.size(); ++i) {
            const ShapeFace& f = m_.faces[i];
            Prepared p;
            p.source = int(i);
            p.kind = KindOf(f.flags);
            p.vertices = f.vertices;
            p.twoSided = (f.flags & formats::kFaceTwoSided) || p.kind == Kind::Lights;
            const int limit = p.kind == Kind::Lights && !(f.flags & formats::kFaceFixedDots)
                                  ? formats::kMaxSizedLightVertices
                                  : formats::kMaxFaceVertices;
            if (int(f.vertices.size()) > limit)
                fail(f, "a face has " + std::to_string(f.vertices.size()) + " vertices; the renderer draws at most " +
                            std::to_string(limit));
            std::set<int> distinct(f.vertices.begin(), f.vertices.end());
            if (distinct.size() != f.vertices.size()) fail(f, "a face uses the same vertex twice");
            for (int v : f.vertices)
                if (v < 0 || size_t(v) >= vertices_.size())
                    fail(f, "vertex index " + std::to_string(v) + " is out of range (" +
                                std::to_string(vertices_.size()) + " vertices)");
            if (p.kind != Kind::Lights) {
                if (f.vertices.size() < 3) {
                    if (p.kind != Kind::Hidden) fail(f, "a face needs at least three vertices");
                } else if (p.kind != Kind::Hidden || hasArea(p)) {
                    planeOf(p, f);
                    if (p.kind != Kind::Hidden) checkDrawable(p, f);
                }
            } else if (f.vertices.empty()) {
                fail(f, "a light-point face needs at least one vertex");
            }
            prepared_.push_back(std::move(p));
        }
        for (size_t i = 0; i < m_.faces.size(); ++i) {
            const ShapeFace& f = m_.faces[i];
            if (f.decalOf < 0) continue;
            int base = f.decalOf;
            while (m_.faces[size_t(base)].decalOf >= 0) base = m_.faces[size_t(base)].decalOf;
            decalBase_[int(i)] = base;
            const Prepared& b = prepared_[size_t(base)];
            Prepared& d = prepared_[i];
            if (d.kind == Kind::Lights) continue;
            if (!b.plane) fail(f, "a decal must lie on a face with a plane");
            if (d.normal.dot(b.normal) < -0.999) {
                std::reverse(d.vertices.begin(), d.vertices.end());
                d.normal = d.normal * -1.0;
                d.d = -d.d;
            }
            if (d.normal.dot(b.normal) < 0.999) fail(f, "a decal must lie in the plane of the face it lies on");
            for (int v : d.vertices)
                if (std::fabs(b.normal.dot(at(v)) - b.d) > tolerance(b))
                    fail(f, "a decal must lie in the plane of the face it lies on");
        }
        markInsideFaces();
    }

    // A face lying back to back on a face of another part (where two parts
    // touch) is inside the object: it is never seen and is left out.
    void markInsideFaces() {
        for (size_t i = 0; i < prepared_.size(); ++i) {
            Prepared& b = prepared_[i];
            if (b.kind != Kind::Polygon || b.twoSided || decalBase_.count(int(i)) || hasDecals(int(i))) continue;
            for (size_t j = 0; j < prepared_.size() && !b.inside; ++j) {
                const Prepared& f = prepared_[j];
                if (i == j || f.kind != Kind::Polygon || decalBase_.count(int(j))) continue;
                if (f.normal.dot(b.normal) > -0.9999 || std::fabs(f.d + b.d) > tolerance(f)) continue;
                b.inside = within(b, f);
            }
        }
    }

    bool hasDecals(int face) const {
        for (const auto& [decal, base] : decalBase_)
            if (base == face) return true;
        return false;
    }

    // Every vertex of p inside or on the convex face q (same plane).
    bool within(const Prepared& p, const Prepared& q) const {
        const double tol = tolerance(q);
        const size_t n = q.vertices.size();
        for (int v : p.vertices)
            for (size_t k = 0; k < n; ++k) {
                const Vec3 a = at(q.vertices[k]), c = at(q.vertices[(k + 1) % n]);
                const Vec3 edge = c - a;
                const double len = edge.length();
                if (len == 0) continue;
                // Distance of v to the inner side of edge k (q's normal and
                // winding give the inward direction).
                const Vec3 inward = q.normal.cross(edge) * (1.0 / len);
                if ((at(v) - a).dot(inward) < -tol) return false;
            }
        return true;
    }

    double tolerance(const Prepared& p) const {
        double size = 0;
        for (int v : p.vertices) size = std::max(size, (at(v) - at(p.vertices[0])).length());
        return std::max(0.05, 0.002 * size);
    }

    // A hidden face may be a bare path of points (a line has no plane).
    bool hasArea(const Prepared& p) const {
        Vec3 n;
        double size = 0;
        for (size_t i = 0; i < p.vertices.size(); ++i) {
            n = n + at(p.vertices[i]).cross(at(p.vertices[(i + 1) % p.vertices.size()]));
            size = std::max(size, (at(p.vertices[i]) - at(p.vertices[0])).length());
        }
        return size > 0 && n.length() > 1e-9 * size * size;
    }

    void planeOf(Prepared& p, const ShapeFace& f) {
        Vec3 n, c;
        for (size_t i = 0; i < p.vertices.size(); ++i) {
            n = n + at(p.vertices[i]).cross(at(p.vertices[(i + 1) % p.vertices.size()]));
            c = c + at(p.vertices[i]);
        }
        c = c * (1.0 / double(p.vertices.size()));
        const double len = n.length();
        double size = 0;
        for (int v : p.vertices) size = std::max(size, (at(v) - c).length());
        if (len <= 1e-9 * size * size || size == 0) fail(f, "a face has no area (its vertices lie on a line)");
        p.normal = n * (1.0 / len);
        p.d = p.normal.dot(c);
        p.plane = true;
    }

    void checkDrawable(const Prepared& p, const ShapeFace& f) const {
        const double tol = tolerance(p);
        for (size_t i = 0; i < p.vertices.size(); ++i) {
            const double off = p.normal.dot(at(p.vertices[i])) - p.d;
            if (std::fabs(off) > tol)
                fail(f, "a face is not planar: vertex " + std::to_string(p.vertices[i]) + " lies " +
                            std::to_string(std::fabs(off)) + " units off its plane");
        }
        // Convex and simple: every corner turns the same way, once round.
        const size_t n = p.vertices.size();
        double turning = 0;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 a = at(p.vertices[(i + n - 1) % n]), b = at(p.vertices[i]), c = at(p.vertices[(i + 1) % n]);
            const Vec3 e1 = b - a, e2 = c - b;
            if (e1.length() == 0 || e2.length() == 0) fail(f, "two corners of a face lie at the same place");
            const double cross = e1.cross(e2).dot(p.normal), dot = e1.dot(e2);
            if (cross < -1e-9 * e1.length() * e2.length())
                fail(f, "a face is concave at vertex " + std::to_string(p.vertices[i]) +
                            " (the renderer draws convex faces only)");
            turning += std::atan2(cross, dot);
        }
        if (std::fabs(turning - 2 * std::numbers::pi) > 1e-3) fail(f, "a face crosses itself (the renderer draws convex faces only)");
    }

    struct Piece {
        std::vector<int> vertices;
        int source;
        int front, back;
    };

    const Prepared& of(const Piece& p) const { return prepared_[size_t(p.source)]; }

    // Every vertex on side s of q's plane (on it counts as both).
    bool whollyOn(const std::vector<int>& vertices, const Prepared& q, int s) const {
        for (int v : vertices)
            if (s * (q.normal.dot(at(v)) - q.d) < -eps_) return false;
        return true;
    }

    // Can a hide b from some eye that sees both?  The eye sees a from side
    // sa and b from side sb; the line to a point of b crosses a only when b
    // is not wholly on the eye's side of a's plane, and the crossing lies on
    // the eye's side of b's plane.
    bool canHide(const Piece& pa, const Piece& pb) const {
        const Prepared& a = of(pa);
        const Prepared& b = of(pb);
        if (!a.plane && !b.plane) return false;
        for (int sa : {1, -1}) {
            if (sa < 0 && a.plane && !a.twoSided) break;
            for (int sb : {1, -1}) {
                if (sb < 0 && b.plane && !b.twoSided) break;
                const bool crosses = !a.plane || !whollyOn(pb.vertices, a, sa);
                const bool inFront = !b.plane || !whollyOn(pa.vertices, b, -sb);
                if (crosses && inFront) return true;
                if (!b.plane) break;
            }
            if (!a.plane) break;
        }
        return false;
    }

    bool ordered(const Prepared& p) const { return p.kind == Kind::Polygon || p.kind == Kind::Lights; }
    // The points of a piece on side s of a plane (all of them without one).
    std::vector<Vec3> clipped(const Piece& p, const Prepared& plane, int s) const {
        std::vector<Vec3> out;
        const size_t n = p.vertices.size();
        const bool polygon = of(p).kind != Kind::Lights;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 v = at(p.vertices[i]), w = at(p.vertices[(i + 1) % n]);
            const double dv = plane.plane ? s * (plane.normal.dot(v) - plane.d) : 1;
            const double dw = plane.plane ? s * (plane.normal.dot(w) - plane.d) : 1;
            if (dv >= 0) out.push_back(v);
            if (polygon && ((dv > 0 && dw < 0) || (dv < 0 && dw > 0))) out.push_back(v + (w - v) * (dv / (dv - dw)));
        }
        return out;
    }

    // How squarely a can hide b: the largest, over lines of sight through a
    // to b, of the smaller of the two faces' cosines to the line.  Small
    // values mean the faces overlap only when both are seen edge-on.
    double hideMargin(const Piece& pa, const Piece& pb) const {
        const Prepared& a = of(pa);
        const Prepared& b = of(pb);
        double best = 0;
        for (int sa : {1, -1}) {
            if (sa < 0 && (!a.plane || !a.twoSided)) break;
            for (int sb : {1, -1}) {
                if (sb < 0 && (!b.plane || !b.twoSided)) break;
                const std::vector<Vec3> as = clipped(pa, b, sb);  // a in front of b
                const std::vector<Vec3> bs = clipped(pb, a, -sa); // b behind a
                for (const Vec3& x : as)
                    for (const Vec3& y : bs) {
                        const Vec3 u = x - y;
                        const double len = u.length();
                        if (len == 0) continue;
                        const double ca = a.plane ? sa * a.normal.dot(u) / len : 1;
                        const double cb = b.plane ? sb * b.normal.dot(u) / len : 1;
                        best = std::max(best, std::min(ca, cb));
                    }
            }
        }
        return best;
    }

    bool straddles(const Piece& p, const Prepared& plane) const {
        if (!plane.plane || !ordered(of(p))) return false;
        bool front = false, back = false;
        for (int v : p.vertices) {
            front |= side(plane, v) > eps_;
            back |= side(plane, v) < -eps_;
        }
        return front && back;
    }

    // Cuts a piece by a plane into the part in front and the part behind.
    std::pair<Piece, Piece> split(const Piece& p, const Prepared& plane, int planeId) {
        Piece f{{}, p.source, 0, 0}, b{{}, p.source, 0, 0};
        if (of(p).kind == Kind::Lights) {
            for (int v : p.vertices) (side(plane, v) < -eps_ ? b : f).vertices.push_back(v);
            return {f, b};
        }
        const size_t n = p.vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const int v = p.vertices[i], w = p.vertices[(i + 1) % n];
            const double sv = side(plane, v), sw = side(plane, w);
            if (sv >= -eps_) f.vertices.push_back(v);
            if (sv <= eps_) b.vertices.push_back(v);
            if ((sv > eps_ && sw < -eps_) || (sv < -eps_ && sw > eps_)) {
                const int c = cut(v, w, plane, planeId);
                f.vertices.push_back(c);
                b.vertices.push_back(c);
            }
        }
        return {f, b};
    }

    // For shapes whose faces hide each other in loops: the order that leaves
    // out little, weighted by how squarely each pair can overlap (a greedy
    // feedback-arc ordering: faces nothing must follow go last, faces that
    // must follow nothing go first, else the face with the most weight of
    // faces it must come before).
    void approximateOrder() {
        std::vector<Piece> items;
        for (size_t i = 0; i < prepared_.size(); ++i)
            if (!decalBase_.count(int(i)) && !prepared_[i].inside) items.push_back({prepared_[i].vertices, int(i), 0, 0});
        const size_t n = items.size();
        // weight[i][j] > 0: i can hide j, so j should come first.
        std::vector<std::vector<double>> weight(n, std::vector<double>(n, 0));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (i != j && ordered(of(items[i])) && ordered(of(items[j])) && canHide(items[i], items[j]))
                    weight[i][j] = std::max(1e-3, hideMargin(items[i], items[j]));
        std::vector<char> placed(n, 0);
        std::vector<int> first, last;
        auto before = [&](size_t k) { // weight of unplaced faces k must come before
            double w = 0;
            for (size_t i = 0; i < n; ++i)
                if (!placed[i]) w += weight[i][k];
            return w;
        };
        auto afterW = [&](size_t k) { // weight of unplaced faces that must come before k
            double w = 0;
            for (size_t j = 0; j < n; ++j)
                if (!placed[j]) w += weight[k][j];
            return w;
        };
        for (size_t left = n; left > 0;) {
            bool moved = false;
            // Faces that must follow nothing still waiting go first, in index order.
            for (size_t k = 0; k < n; ++k)
                if (!placed[k] && afterW(k) == 0) {
                    placed[k] = 1, first.push_back(int(k)), --left, moved = true;
                }
            if (moved) continue;
            // Faces nothing still waiting must follow go last.
            for (size_t k = n; k-- > 0;)
                if (!placed[k] && before(k) == 0) {
                    placed[k] = 1, last.push_back(int(k)), --left, moved = true;
                }
            if (moved) continue;
            size_t best = n;
            double bestScore = 0;
            for (size_t k = 0; k < n; ++k) {
                if (placed[k]) continue;
                const double score = before(k) - afterW(k);
                if (best == n || score > bestScore) best = k, bestScore = score;
            }
            placed[best] = 1, first.push_back(int(best)), --left;
        }
        first.insert(first.end(), last.rbegin(), last.rend());
        // Then each face moves to the place where it breaks the least weight,
        // until no move helps.
        for (int pass = 0; pass < 20; ++pass) {
            bool better = false;
            for (size_t k = 0; k < n; ++k) {
                std::vector<int> rest;
                for (int f : first)
                    if (size_t(f) != k) rest.push_back(f);
                // Broken weight with k at slot q: faces after it that it can
                // hide, and faces before it that can hide it.
                double cost = 0;
                for (int f : rest) cost += weight[k][size_t(f)];
                double bestCost = cost;
                size_t bestSlot = 0;
                for (size_t q = 0; q < rest.size(); ++q) {
                    cost += weight[size_t(rest[q])][k] - weight[k][size_t(rest[q])];
                    if (cost < bestCost - 1e-9) bestCost = cost, bestSlot = q + 1;
                }
                const size_t now = size_t(std::find(first.begin(), first.end(), int(k)) - first.begin());
                double nowCost = 0;
                for (size_t q = 0; q < first.size(); ++q) {
                    const size_t f = size_t(first[q]);
                    if (q < now) nowCost += weight[f][k];
                    if (q > now) nowCost += weight[k][f];
                }
                if (bestCost < nowCost - 1e-9) {
                    rest.insert(rest.begin() + long(bestSlot), int(k));
                    first = std::move(rest);
                    better = true;
                }
            }
            if (!better) break;
        }
        // The source's first face goes first when it hides nothing: that
        // costs nothing, and the engine reads face 0 of paths and parts.
        if (!items.empty() && items[0].source == 0 &&
            std::all_of(weight[0].begin(), weight[0].end(), [](double w) { return w == 0; }))
            std::stable_partition(first.begin(), first.end(), [](int k) { return k == 0; });
        for (int k : first) heads_.push_back(items[size_t(k)]);
    }

    // One fixed order for every eye: each face after all faces it can hide.
    // Faces that hide each other are cut by one another's planes until no
    // loop is left, within a few cuts (as many as needed for 'order exact').
    // Without such an order the answer is false (refused for 'order exact').
    bool fixedOrder() {
        std::vector<Piece> items;
        for (size_t i = 0; i < prepared_.size(); ++i)
            if (!decalBase_.count(int(i)) && !prepared_[i].inside) items.push_back({prepared_[i].vertices, int(i), 0, 0});
        // hides[i][j]: piece i can hide piece j, so j is drawn first.
        std::vector<std::vector<char>> hides(items.size(), std::vector<char>(items.size(), 0));
        auto relate = [&](size_t i, size_t j) {
            hides[i][j] = i != j && ordered(of(items[i])) && ordered(of(items[j])) && canHide(items[i], items[j]);
        };
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = 0; j < items.size(); ++j) relate(i, j);
        const size_t cutLimit =
            m_.exact ? kMaxShapeFaces - decalBase_.size() : std::min(kMaxShapeFaces - decalBase_.size(), items.size() + 8);
        for (;;) {
            const size_t n = items.size();
            std::vector<std::vector<int>> after(n); // after[b]: pieces drawn after b
            std::vector<int> pending(n, 0);
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    if (hides[i][j]) {
                        after[j].push_back(int(i));
                        ++pending[i];
                    }
            std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
            for (size_t i = 0; i < n; ++i)
                if (pending[i] == 0) ready.push(int(i));
            std::vector<int> order;
            while (!ready.empty()) {
                const int b = ready.top();
                ready.pop();
                order.push_back(b);
                for (int a : after[size_t(b)])
                    if (--pending[size_t(a)] == 0) ready.push(a);
            }
            if (order.size() == n) {
                for (int k : order) heads_.push_back(items[size_t(k)]);
                return true;
            }
            const std::vector<int> loop = findLoop(hides, pending);
            // A loop closed by faces that overlap only when seen edge-on loses
            // that link; otherwise one piece is cut by the plane of the next.
            double weakest = 2;
            size_t weak = 0;
            for (size_t k = 0; k < loop.size(); ++k) {
                const double m = hideMargin(items[size_t(loop[k])], items[size_t(loop[(k + 1) % loop.size()])]);
                if (m < weakest) weakest = m, weak = k;
            }
            if (weakest < kGrazing) {
                hides[size_t(loop[weak])][size_t(loop[(weak + 1) % loop.size()])] = 0;
                continue;
            }
            // Cut a piece of the loop by the plane of its neighbour, else by
            // that of any other piece of the loop.
            size_t victim = 0, by = 0;
            bool found = false;
            if (items.size() < cutLimit) {
                for (size_t k = 0; k < 2 * loop.size() && !found; ++k) {
                    const size_t one = size_t(loop[(k / 2) % loop.size()]);
                    const size_t next = size_t(loop[(k / 2 + 1) % loop.size()]);
                    victim = k % 2 ? next : one, by = k % 2 ? one : next;
                    found = straddles(items[victim], of(items[by]));
                }
                for (size_t i = 0; i < loop.size() && !found; ++i)
                    for (size_t j = 0; j < loop.size() && !found; ++j) {
                        victim = size_t(loop[i]), by = size_t(loop[j]);
                        found = i != j && straddles(items[victim], of(items[by]));
                    }
            }
            if (found) {
                auto [f, b] = split(items[victim], of(items[by]), 1000000 + items[by].source);
                items[victim] = std::move(f);
                items.push_back(std::move(b));
                for (auto& row : hides) row.push_back(0);
                hides.emplace_back(items.size(), 0);
                for (size_t j = 0; j < items.size(); ++j)
                    for (size_t p : {victim, items.size() - 1}) relate(p, j), relate(j, p);
                continue;
            }
            if (m_.exact) reportLoop(items, loop);
            // Forget the cuts: the approximate order starts from the faces.
            vertices_.resize(m_.vertices.size());
            cuts_.clear();
            return false;
        }
    }

    // A loop among the pieces still waiting: each hides the next, which must
    // be drawn before it.
    static std::vector<int> findLoop(const std::vector<std::vector<char>>& hides, const std::vector<int>& pending) {
        int start = 0;
        while (pending[size_t(start)] == 0) ++start;
        std::vector<int> path{start};
        std::map<int, size_t> seen{{start, 0}};
        for (;;) {
            int next = -1;
            const std::vector<char>& row = hides[size_t(path.back())];
            for (size_t j = 0; j < row.size(); ++j)
                if (row[j] && pending[j] > 0) {
                    next = int(j);
                    break;
                }
            if (next < 0) return path; // cannot happen: a waiting piece waits for a waiting one
            if (seen.count(next)) {
                path.erase(path.begin(), path.begin() + long(seen[next]));
                return path;
            }
            seen[next] = path.size();
            path.push_back(next);
        }
    }

    [[noreturn]] void reportLoop(const std::vector<Piece>& items, const std::vector<int>& loop) const {
        std::string faces;
        for (int k : loop) {
            const int index = items[size_t(k)].source;
            const ShapeFace& f = m_.faces[size_t(index)];
            const Vec3& n = prepared_[size_t(index)].normal;
            char facing[64];
            std::snprintf(facing, sizeof facing, "facing %.2f %.2f %.2f", n.x, n.y, n.z);
            faces += (faces.empty() ? "" : ", ") +
                     ("face " + std::to_string(index) + " of line " + std::to_string(f.at.line) + " " + facing);
        }
        throw CompileError(m_.faces[size_t(items[size_t(loop[0])].source)].at,
                           "shape " + m_.name + ": no drawing order fits, these faces can hide each other: " + faces +
                               " (separate the parts, or drop 'order exact')");
    }

    double side(const Prepared& plane, int v) const { return plane.normal.dot(at(v)) - plane.d; }

    int cut(int a, int b, const Prepared& plane, int planeId) {
        const auto key = std::make_tuple(std::min(a, b), std::max(a, b), planeId);
        auto it = cuts_.find(key);
        if (it != cuts_.end()) return it->second;
        const int lo = std::min(a, b), hi = std::max(a, b);
        const double dl = side(plane, lo), dh = side(plane, hi);
        const double t = dl / (dl - dh);
        vertices_.push_back(at(lo) + (at(hi) - at(lo)) * t);
        const int v = int(vertices_.size() - 1);
        cuts_[key] = v;
        return v;
    }

    // Builds the subtree of the pieces; returns its root's index or 0.  The
    // root is the given piece, or the best splitter.
    int build(std::vector<Piece> pieces, bool firstIsRoot = false) {
        if (pieces.empty()) return 0;
        // The splitter: fewest cuts, then the most even split, then the first.
        size_t best = pieces.size();
        long bestScore = 0;
        for (size_t c = 0; c < pieces.size(); ++c) {
            const Prepared& pl = prepared_[size_t(pieces[c].source)];
            if (!pl.plane) continue;
            long cuts = 0, front = 0, back = 0;
            for (size_t k = 0; k < pieces.size(); ++k) {
                if (k == c) continue;
                bool f = false, b = false;
                for (int v : pieces[k].vertices) {
                    const double s = side(pl, v);
                    f |= s > eps_;
                    b |= s < -eps_;
                }
                if (f && b) ++cuts;
                else if (b) ++back;
                else ++front;
            }
            const long score = cuts * 8 + std::labs(front - back);
            if (best == pieces.size() || score < bestScore) best = c, bestScore = score;
        }
        if (best == pieces.size() || firstIsRoot) best = 0; // light points only: any order
        const Piece splitter = pieces[best];
        const Prepared& pl = prepared_[size_t(splitter.source)];
        const int planeId = int(bsp_.size());
        const int node = int(bsp_.size());
        bsp_.push_back(splitter);
        std::vector<Piece> front, back;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k == best) continue;
            const Piece& p = pieces[k];
            const Prepared& pp = prepared_[size_t(p.source)];
            if (!pl.plane) {
                front.push_back(p);
                continue;
            }
            Piece f{{}, p.source, 0, 0}, b{{}, p.source, 0, 0};
            if (pp.kind == Kind::Lights) {
                for (int v : p.vertices) (side(pl, v) < -eps_ ? b : f).vertices.push_back(v);
            } else {
                bool anyF = false, anyB = false;
                for (int v : p.vertices) {
                    anyF |= side(pl, v) > eps_;
                    anyB |= side(pl, v) < -eps_;
                }
                if (!anyF && !anyB) {
                    (pp.normal.dot(pl.normal) >= 0 ? f : b).vertices = p.vertices;
                } else if (!anyB) {
                    f.vertices = p.vertices;
                } else if (!anyF) {
                    b.vertices = p.vertices;
                } else {
                    const size_t n = p.vertices.size();
                    for (size_t i = 0; i < n; ++i) {
                        const int v = p.vertices[i], w = p.vertices[(i + 1) % n];
                        const double sv = side(pl, v), sw = side(pl, w);
                        if (sv >= -eps_) f.vertices.push_back(v);
                        if (sv <= eps_) b.vertices.push_back(v);
                        if ((sv > eps_ && sw < -eps_) || (sv < -eps_ && sw > eps_)) {
                            const int c = cut(v, w, pl, planeId);
                            f.vertices.push_back(c);
                            b.vertices.push_back(c);
                        }
                    }
                }
            }
            const size_t minimum = pp.kind == Kind::Lights ? 1 : 3;
            if (f.vertices.size() >= minimum) front.push_back(std::move(f));
            if (b.vertices.size() >= minimum) back.push_back(std::move(b));
        }
        if (bsp_.size() + front.size() + back.size() > kMaxShapeFaces * 4)
            fail(m_.faces[size_t(splitter.source)], "the BSP tree grows beyond the renderer's face limit");
        const int f = build(std::move(front));
        const int b = build(std::move(back));
        bsp_[size_t(node)].front = f;
        bsp_[size_t(node)].back = b;
        return node;
    }

    void bspOrder() {
        std::vector<Piece> pieces;
        for (size_t i = 0; i < prepared_.size(); ++i)
            if (!decalBase_.count(int(i)) && !prepared_[i].inside) pieces.push_back({prepared_[i].vertices, int(i), 0, 0});
        // The source's first face stays face 0: the tree's root.
        const bool keepFirst = !pieces.empty() && pieces[0].source == 0;
        build(std::move(pieces), keepFirst);
        heads_ = bsp_;
    }

    formats::Shape emit() {
        formats::Shape s;
        s.nearDistance = o_.nearDistance;
        s.farDistance = o_.farDistance;
        s.scaleExponent = o_.scaleExponent;
        const double scale = std::ldexp(1.0, o_.scaleExponent);
        for (size_t i = 0; i < vertices_.size(); ++i) {
            const Vec3 v = vertices_[i] * scale;
            for (double c : {v.x, v.y, v.z})
                if (std::fabs(std::round(c)) > 32767)
                    throw CompileError(m_.faces.empty() ? Where{m_.name, 0} : m_.faces[0].at,
                                       "shape " + m_.name + ": vertex " + std::to_string(i) + " lies " +
                                           std::to_string(vertices_[i].length()) +
                                           " units from the origin, beyond what the definition's size allows");
            s.vertices.push_back({int16_t(std::lround(v.x)), int16_t(std::lround(v.y)), int16_t(std::lround(v.z))});
        }
        auto fix14 = [](double c) { return int16_t(std::clamp<long>(std::lround(c * 16384.0), -16384, 16384)); };
        auto face = [&](const Piece& p) {
            const ShapeFace& src = m_.faces[size_t(p.source)];
            const Prepared& pr = prepared_[size_t(p.source)];
            formats::Face f;
            f.flags = src.flags;
            if (pr.kind == Kind::Lights) f.flags |= formats::kFaceTwoSided;
            f.colour = colour_(src.colour, src.at);
            for (int v : p.vertices) f.indices.push_back(int16_t(v));
            f.frontChild = int16_t(p.front);
            f.backChild = int16_t(p.back);
            f.surface = uint8_t((src.part << 4) | (src.surface & 15));
            s.faces.push_back(std::move(f));
            s.normals.push_back({fix14(pr.normal.x), fix14(pr.normal.y), fix14(pr.normal.z)});
        };
        for (const Piece& p : heads_) face(p);
        s.chainHeads = int16_t(heads_.size());
        // Decals after every chain head, each chained behind the first piece of its face.
        for (size_t h = 0; h < heads_.size(); ++h) {
            if (firstPiece_.count(heads_[h].source)) continue;
            firstPiece_[heads_[h].source] = int(h);
        }
        std::map<int, int> lastOfChain;
        for (const auto& [decal, base] : decalBase_) {
            const int index = int(s.faces.size());
            face(Piece{prepared_[size_t(decal)].vertices, decal, 0, 0});
            auto it = lastOfChain.find(base);
            const int prev = it == lastOfChain.end() ? firstPiece_.at(base) : it->second;
            s.faces[size_t(prev)].nextFace = int16_t(index);
            lastOfChain[base] = index;
        }
        if (s.faces.size() > kMaxShapeFaces)
            throw CompileError(m_.faces[0].at, "shape " + m_.name + " has " + std::to_string(s.faces.size()) +
                                                   " faces; the renderer lists at most " +
                                                   std::to_string(kMaxShapeFaces));
        if (s.vertices.size() > 0x7FFF) throw CompileError(m_.faces[0].at, "shape " + m_.name + " has too many vertices");
        return s;
    }

    const ShapeModel& m_;
    const ColourLookup& colour_;
    const ShapeOptions& o_;
    std::vector<Vec3> vertices_;
    double extent_ = 0, eps_ = 1e-4;
    std::vector<Prepared> prepared_;
    std::map<int, int> decalBase_; // decal face -> the face it lies on
    std::vector<Piece> heads_, bsp_;
    std::map<int, int> firstPiece_;
    std::map<std::tuple<int, int, int>, int> cuts_;
    // Below this cosine two faces hide each other only when seen nearly
    // edge-on (about 11 degrees), which the painter's order may ignore.
    static constexpr double kGrazing = 0.2;
};

} // namespace

formats::Shape CompileShape(const ShapeModel& model, const ColourLookup& colour, const ShapeOptions& options) {
    return Compiler(model, colour, options).run();
}

} // namespace zevcc
