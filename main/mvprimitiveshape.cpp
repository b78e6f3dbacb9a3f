// The geometry of the primitives: lines as quads, arcs fine enough for their size, outlines as
// bands, simple polygons by ear clipping, and the cut of a triangle to a rectangle.
#include "mvprimitive.h"

#include <math.h>

namespace Morva {

namespace {

constexpr float Pi = 3.14159265358979f;

inline float Cross(PrimPoint o, PrimPoint a, PrimPoint b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Appends count points of an elliptic arc about (cx, cy) from angle start over sweep radians.
void ArcPoints(PointList &path, float cx, float cy, float rx, float ry, float start, float sweep, int count, bool last) {
    const int n = last ? count + 1 : count;
    for (int i = 0; i < n; i++) {
        const float a = start + sweep * static_cast<float>(i) / static_cast<float>(count);
        path.Add(cx + rx * cosf(a), cy + ry * sinf(a));
    }
}

// One cut of Sutherland and Hodgman: keeps the side of the polygon where field `axis` of a
// vertex is at least (sign 1) or at most (sign -1) the limit.
int ClipAgainst(ClipVertex *polygon, int count, int axis, float limit, float sign) {
    ClipVertex out[ClipVertexMax];
    int n = 0;
    auto value = [axis](const ClipVertex &v) { return (&v.X)[axis]; };
    for (int i = 0; i < count; i++) {
        const ClipVertex &a = polygon[i], &b = polygon[(i + 1) % count];
        const float da = (value(a) - limit) * sign, db = (value(b) - limit) * sign;
        if (da >= 0 && n < ClipVertexMax) out[n++] = a;
        if ((da < 0) != (db < 0) && n < ClipVertexMax) {
            const float t = da / (da - db);
            ClipVertex m;
            const float *pa = &a.X, *pb = &b.X;
            float *pm = &m.X;
            for (int k = 0; k < 8; k++) pm[k] = pa[k] + (pb[k] - pa[k]) * t;
            (&m.X)[axis] = limit;   // exactly on the edge
            out[n++] = m;
        }
    }
    memcpy(polygon, out, sizeof(ClipVertex) * static_cast<size_t>(n));
    return n;
}

int ClipAxes(ClipVertex *polygon, int count, int axisX, float left, float top, float right, float bottom) {
    count = ClipAgainst(polygon, count, axisX, left, 1.0f);
    if (count > 0) count = ClipAgainst(polygon, count, axisX, right, -1.0f);
    if (count > 0) count = ClipAgainst(polygon, count, axisX + 1, top, 1.0f);
    if (count > 0) count = ClipAgainst(polygon, count, axisX + 1, bottom, -1.0f);
    return count < 3 ? 0 : count;
}

} // namespace

bool PointList::Reserve(int more) {
    if (Count + more <= Capacity) return true;
    if (Failed) return false;
    int capacity = Capacity * 2;
    while (capacity < Count + more) capacity *= 2;
    PrimPoint *items = static_cast<PrimPoint *>(MV_ALLOC(sizeof(PrimPoint) * static_cast<size_t>(capacity)));
    if (items == nullptr) {
        Failed = true;
        return false;
    }
    memcpy(items, Items, sizeof(PrimPoint) * static_cast<size_t>(Count));
    if (Items != Local) MV_FREE(Items);
    Items = items;
    Capacity = capacity;
    return true;
}

void LineCorners(float x1, float y1, float x2, float y2, float width, PrimPoint corners[4]) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = sqrtf(dx * dx + dy * dy);
    const float h = width * 0.5f;
    // A line of no length is a square of the width about its point.
    const float ux = length > 0 ? dx / length * h : h, uy = length > 0 ? dy / length * h : 0.0f;
    corners[0] = {x1 - ux + uy, y1 - uy - ux};
    corners[1] = {x2 + ux + uy, y2 + uy - ux};
    corners[2] = {x2 + ux - uy, y2 + uy + ux};
    corners[3] = {x1 - ux - uy, y1 - uy + ux};
}

int EllipseSegments(float radius) {
    if (!(radius > 1.0f)) return 8;
    // A chord of angle a lies r (1 - cos(a / 2)) from its arc.
    const float half = acosf(1.0f - 0.2f / radius);
    const float n = Pi / half;
    if (!(n < 4096.0f)) return 4096;
    const int segments = (static_cast<int>(ceilf(n)) + 3) / 4 * 4;
    return segments < 8 ? 8 : segments;
}

void EllipsePath(PointList &path, float cx, float cy, float rx, float ry, int segments) {
    ArcPoints(path, cx, cy, rx, ry, 0.0f, 2.0f * Pi, segments, false);
}

void RoundBoxPath(PointList &path, float x1, float y1, float x2, float y2, float radius, int cornerSegments) {
    const float half = (x2 - x1 < y2 - y1 ? x2 - x1 : y2 - y1) * 0.5f;
    const float r = radius < 0 ? 0 : radius > half ? half : radius;
    if (r <= 0) {
        path.Add(x1, y1);
        path.Add(x2, y1);
        path.Add(x2, y2);
        path.Add(x1, y2);
        return;
    }
    // Clockwise on screen (y down): top-left, top-right, bottom-right, bottom-left corners.
    ArcPoints(path, x1 + r, y1 + r, r, r, Pi, Pi / 2, cornerSegments, true);
    ArcPoints(path, x2 - r, y1 + r, r, r, 1.5f * Pi, Pi / 2, cornerSegments, true);
    ArcPoints(path, x2 - r, y2 - r, r, r, 0.0f, Pi / 2, cornerSegments, true);
    ArcPoints(path, x1 + r, y2 - r, r, r, Pi / 2, Pi / 2, cornerSegments, true);
}

void FillConvex(PointList &triangles, const PrimPoint *path, int count) {
    if (!triangles.Reserve(3 * (count - 2))) return;
    for (int i = 1; i + 1 < count; i++) triangles.Triangle(path[0], path[i], path[i + 1]);
}

void FillRing(PointList &triangles, const PrimPoint *outer, const PrimPoint *inner, int count) {
    if (!triangles.Reserve(6 * count)) return;
    for (int i = 0; i < count; i++) {
        const int j = i + 1 == count ? 0 : i + 1;
        triangles.Triangle(outer[i], outer[j], inner[i]);
        triangles.Triangle(inner[i], outer[j], inner[j]);
    }
}

void StrokeClosedPath(PointList &triangles, const PrimPoint *path, int count, float width) {
    // Repeated points give no direction: they are left out.
    PointList points;
    for (int i = 0; i < count; i++) {
        const PrimPoint p = path[i];
        if (points.Count > 0 && p.X == points.Items[points.Count - 1].X && p.Y == points.Items[points.Count - 1].Y) continue;
        points.Add(p);
    }
    while (points.Count > 1 && points.Items[0].X == points.Items[points.Count - 1].X &&
           points.Items[0].Y == points.Items[points.Count - 1].Y)
        points.Count--;
    const int n = points.Count;
    if (n < 2 || points.Failed) return;
    PointList outer, inner;
    if (!outer.Reserve(n) || !inner.Reserve(n)) return;
    const float h = width * 0.5f;
    for (int i = 0; i < n; i++) {
        const PrimPoint prev = points.Items[(i + n - 1) % n], p = points.Items[i], next = points.Items[(i + 1) % n];
        float ax = p.X - prev.X, ay = p.Y - prev.Y, bx = next.X - p.X, by = next.Y - p.Y;
        const float la = sqrtf(ax * ax + ay * ay), lb = sqrtf(bx * bx + by * by);
        ax /= la, ay /= la, bx /= lb, by /= lb;
        // The normals of both edges (to their right on screen) and their mean, the mitre.
        float mx = -ay - by, my = ax + bx;
        const float ml = sqrtf(mx * mx + my * my);
        float scale;
        if (ml < 1e-6f) {
            mx = -ay, my = ax, scale = h;   // the path turns back on itself
        } else {
            mx /= ml, my /= ml;
            const float cosine = mx * -ay + my * ax;   // of the mitre with either normal
            scale = h / (cosine > 0.5f ? cosine : 0.5f);
        }
        outer.Add(p.X + mx * scale, p.Y + my * scale);
        inner.Add(p.X - mx * scale, p.Y - my * scale);
    }
    FillRing(triangles, outer.Items, inner.Items, n);
}

bool TriangulatePolygon(PointList &triangles, const PrimPoint *path, int count) {
    if (count < 3) return true;
    int *next = static_cast<int *>(MV_ALLOC(sizeof(int) * 2 * static_cast<size_t>(count)));
    if (next == nullptr) return false;
    int *prev = next + count;
    for (int i = 0; i < count; i++) {
        next[i] = i + 1 == count ? 0 : i + 1;
        prev[i] = i == 0 ? count - 1 : i - 1;
    }
    // The winding decides which corners are convex.
    double area = 0;
    for (int i = 0; i < count; i++) area += static_cast<double>(path[i].X) * path[next[i]].Y - static_cast<double>(path[next[i]].X) * path[i].Y;
    const float sign = area < 0 ? -1.0f : 1.0f;
    int left = count, at = 0, tried = 0;
    auto remove = [&](int i) {
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        left--;
        tried = 0;
    };
    while (left >= 3 && !triangles.Failed) {
        const int a = prev[at], b = at, c = next[at];
        const PrimPoint pa = path[a], pb = path[b], pc = path[c];
        const float turn = Cross(pa, pb, pc) * sign;
        if (left == 3) {
            if (turn > 0) triangles.Triangle(pa, pb, pc);
            break;
        }
        if (turn == 0) {    // a repeated point or a straight run: nothing to fill
            remove(b);
            at = a;
            continue;
        }
        bool ear = turn > 0;
        for (int k = next[c]; ear && k != a; k = next[k]) {
            const PrimPoint q = path[k];
            if ((q.X == pa.X && q.Y == pa.Y) || (q.X == pb.X && q.Y == pb.Y) || (q.X == pc.X && q.Y == pc.Y)) continue;
            ear = !(Cross(pa, pb, q) * sign >= 0 && Cross(pb, pc, q) * sign >= 0 && Cross(pc, pa, q) * sign >= 0);
        }
        // A polygon that crosses itself can run out of ears: a corner is cut off all the same.
        if (ear || tried > left) {
            if (turn > 0) triangles.Triangle(pa, pb, pc);
            remove(b);
            at = c;
            continue;
        }
        at = c;
        tried++;
    }
    MV_FREE(next);
    return !triangles.Failed;
}

int ClipPolygonToRect(ClipVertex *polygon, int count, float left, float top, float right, float bottom) {
    return ClipAxes(polygon, count, 0, left, top, right, bottom);
}

int ClipPolygonToTexRect(ClipVertex *polygon, int count, float left, float top, float right, float bottom) {
    return ClipAxes(polygon, count, 2, left, top, right, bottom);
}

} // namespace Morva
