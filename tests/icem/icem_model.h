// Builders of definition records and of a sample database holding one
// entity of every kind the database layer stores, for the layer's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/icem/dbasis.h"

// A spline curve record with malloc'ed copies of the arrays (weights empty:
// not rational).
DbasisDefDataSplCurve *make_spline_curve(int dimension, int degree, const std::vector<double> &poles,
                                         const std::vector<int> &mults, const std::vector<double> &knots,
                                         const std::vector<double> &weights = {});
DbasisDefDataSplSurface *make_spline_surface(int degree_u, int degree_v, int n_u, int n_v,
                                             const std::vector<double> &poles, const std::vector<int> &mults_u,
                                             const std::vector<double> &knots_u, const std::vector<int> &mults_v,
                                             const std::vector<double> &knots_v,
                                             const std::vector<double> &weights = {});
// A flat bilinear surface over [x0, x0 + 1] x [0, 1] at z = 0, parameters 0..1.
DbasisDefDataSplSurface *make_unit_square_surface(double x0);
// A straight 2D curve between two (u,v) points, parameters 0..1.
DbasisDefDataCurve *make_uv_line(double u0, double v0, double u1, double v1);

// Fills a new database with every kind of entity; returns the entity count
// it expects to have made (all of them committed).
void build_sample_database(DbasisDatabase *db);

// The file image of a database in one form.
std::string image_of(const DbasisDatabase &db, bool ascii);
