// The statements that read the track database, as the loaders write them,
// with the synthetic way's values in place: way id 1 of direction 12001,
// way code "1", the date 2024-03-05. The loaders' tests compare the texts
// they build with these; the schema test runs each against the database.
#pragma once

#include <string>
#include <vector>

namespace trackdb
{
// Pairs a lookup key with one full SQL text. StatementText walks the table from the front and
// returns the text of the first entry whose name matches, so a second entry under a used name
// would never be found, and a name that is absent ends in a std::runtime_error. Renaming an entry
// therefore means renaming it in the tests that ask for it, such as the name of a FailingStep,
// which doubles as the key and as the trace label of a failed check.
struct Statement
{
    // A plain pointer, not a copy: it must point to characters that live as long as the table,
    // which the string literals below do. StatementText turns it into a std::string before
    // comparing, so the match is by content and case counts.
    const char* name;
    std::wstring text;
};

// The way-and-date condition of the period alias p.
inline const std::wstring F =
    L"(p.adm_way_id = 1 and p.start_date <= '2024-03-05' and p.end_date >= '2024-03-05')";

// Gives out one table for the whole program: the function is inline and its table a local static,
// so the translation units that include this header share the same object. The table is built on
// the first call and joins F into many of its texts, so F has to be constructed by then; a call
// made from the initializer of a global in another translation unit could come too early.
inline const std::vector<Statement>& Statements()
{
    // Each text must match the loader's output character for character, because
    // ExpectEachStepReportsItsFailedStatement compares it with the start of the error message. Odd
    // spacing and a present or missing final semicolon are thus part of the value: "way" keeps two
    // spaces after adm_way.code, as the loader has them, and tidying one side alone breaks the
    // comparison. Adjacent literals are glued together before any + applies, and F is a
    // std::wstring, so literal + F + literal is string concatenation. F equals what
    // MakeWayDateFilter gives for alias p, way 1 and 2024-03-05; test_runs spells the same
    // condition out for alias t.
    static const std::vector<Statement> table = {
        // The loader entry and the km list.
        {"km_length", L"select default_km_length from srv_options"},
        {"way",
         L"select adm_direction.code, adm_direction.name, adm_way.code,  "
         L"adm_way.id, gwp.start_km, gwp.start_m, gwp.end_km, gwp.end_m, "
         L"adm_direction.enu_dir_type_id "
         L"from adm_direction inner join adm_way on adm_way.adm_direction_id = adm_direction.id "
         L"inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
         L"where adm_direction.code = 12001 and adm_way.code = '1';"},
        {"road_codes", L"select adm_road.code, adm_forsat_code.forsat_id "
                       L"from adm_forsat_code inner join adm_road "
                       L"on adm_forsat_code.adm_road_id = adm_road.id "
                       L"where adm_forsat_code.adm_way_id = 1;"},
        {"last_date", L"select date_comp from get_last_date_comp(1);"},
        {"nst_km", L"select t.km, t.start_m, t.end_m, t.len "
                   L"from tpl_nst_km t inner join tpl_nst_km_period p "
                   L"on t.tpl_nst_km_period_id = p.id where " +
                       F + L" order by t.km"},
        // Norms and check sections.
        {"norma_width", L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                        L"from apr_norma_width t inner join apr_norma_width_period p "
                        L"on t.apr_norma_width_period_id = p.id "
                        L"inner join enu_norma_width e on t.enu_norma_width_id = e.id where " +
                            F + L" order by t.start_km, t.start_m"},
        {"norma_level", L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                        L"from apr_norma_level t inner join apr_norma_level_period p "
                        L"on t.apr_norma_level_period_id = p.id "
                        L"inner join enu_norma_level e "
                        L"on t.enu_norma_level_id = e.id where " +
                            F + L" order by t.start_km, t.start_m"},
        {"check_sections",
         L"select t.start_km, t.start_m, t.end_km, t.end_m, "
         L"t.avg_width, t.sko_width, t.avg_level, t.sko_level, "
         L"t.podukl_mo, t.podukl_sko, t.r_podukl_mo, t.r_podukl_sko, "
         L"t.shgr_mo, t.shgr_sko, t.r_shgr_mo, t.r_shgr_sko, "
         L"t.izn_ng_mo, t.izn_ng_sko, t.r_izn_ng_mo, t.r_izn_ng_sko, "
         L"t.plecho_mo, t.plecho_sko, t.r_plecho_mo, t.r_plecho_sko, t.box_mo, t.box_sko "
         L"from apr_check_sections t inner join apr_check_sections_period p "
         L"on t.apr_check_sections_period_id = p.id where " +
             F + L" order by t.start_km, t.start_m;"},
        // Stations and speeds.
        {"stations",
         L"select t.code, t.name, s.start_km, s.start_m, s.end_km, s.end_m, s.axis_km, s.axis_m "
         L"from adm_station t inner join tpl_station_section s on t.id = s.adm_station_id "
         L"inner join tpl_station_section_period p on p.id = s.tpl_station_section_period_id "
         L"where " +
             F + L" order by s.axis_km, s.axis_m;"},
        {"speeds",
         L"select speed1, speed2, speed3, speed4, speed5, speed6, speed7, speed8, speed9, "
         L"speed10, speed11, speed12, speed13, start_abs, end_abs "
         L"from GET_SPEEDS_SECTIONS(1, 1, '2024-03-05');"},
        // Structures and point objects.
        {"bridges", L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m "
                    L"from bld_bridge_section t inner join bld_bridge_section_period p "
                    L"on t.bld_bridge_section_period_id = p.id where " +
                        F + L" order by t.start_km, t.start_m"},
        {"tunnels", L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m "
                    L"from bld_tunnel_section t inner join bld_tunnel_section_period p "
                    L"on t.bld_tunnel_section_period_id = p.id where " +
                        F + L" order by t.start_km, t.start_m;"},
        {"insulated_joints", L"select t.km, t.m "
                             L"from apr_insulated_joint t inner join apr_insulated_joint_period p "
                             L"on t.apr_insulated_joint_period_id = p.id where " +
                                 F + L" order by t.km, t.m;"},
        {"profile_marks", L"select t.profil, t.km, t.m "
                          L"from apr_profmarks t inner join apr_profmarks_period p "
                          L"on t.apr_profmarks_period_id = p.id where " +
                              F + L" order by t.km, t.m"},
        {"crossings", L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m, t.enu_side_id "
                      L"from apr_crossings t inner join apr_crossings_period p "
                      L"on t.apr_crossings_period_id = p.id where " +
                          F + L" order by t.start_km, t.start_m"},
        {"switches",
         L"select t.km, t.m, t.enu_switch_dir_id, t.enu_side_id, t.num, e.mark, e.len, e.itype, "
         L"t.id "
         L"from tpl_switch t inner join tpl_switch_period p on t.tpl_switch_period_id = p.id "
         L"inner join enu_cross_mark e on t.enu_cross_mark_id = e.id where " +
             F + L" order by t.km, t.m;"},
        {"long_rails",
         L"select t.id, t.enu_side_id, t.num, t.start_km, t.start_m, t.end_km, t.end_m "
         L"from apr_long_rails t inner join apr_long_rails_period p "
         L"on t.apr_long_rails_period_id = p.id where " +
             F + L" order by t.start_km, t.start_m"},
        {"crossties", L"select t.enu_crosstie_type_id, t.start_km, t.start_m, t.end_km, t.end_m "
                      L"from apr_crosstie t inner join apr_crosstie_period p "
                      L"on t.apr_crosstie_period_id = p.id where " +
                          F + L" order by t.start_km, t.start_m;"},
        {"straight_side", L"select t.enu_side_id, t.start_km, t.start_m, t.end_km, t.end_m "
                          L"from apr_straight_side t inner join apr_straight_side_period p "
                          L"on t.apr_straight_side_period_id = p.id where " +
                              F + L" order by t.start_km, t.start_m"},
        {"bolt_holes", L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                       L"from apr_boltslot t inner join apr_boltslot_period p on "
                       L"t.apr_boltslot_period_id = p.id "
                       L"inner join enu_norma_diameter e on e.id = t.enu_norma_diameter_id where " +
                           F + L" order by t.start_km, t.start_m;"},
        // The three passport-curve sources.
        {"station_curves", L"select t.id, t.enu_side_id, t.angle, "
                           L"t.crv_start_km, t.crv_start_m, t.lvl_start_km, t.lvl_start_m, "
                           L"t.crv_end_km, t.crv_end_m, t.lvl_end_km, t.lvl_end_m, "
                           L"t.latitude_start, t.latitude_end, t.longitude_start, t.longitude_end "
                           L"from apr_curve t inner join apr_curve_period p "
                           L"on t.apr_curve_period_id = p.id where " +
                               F + L" order by t.crv_start_km, t.crv_start_m"},
        {"station_curve_elements", L"select radius, lvl, width, wear, "
                                   L"latitude_start, latitude_end, "
                                   L"longitude_start, longitude_end, "
                                   L"crv_start_km, crv_start_m, crv_len, "
                                   L"lvl_start_km, lvl_start_m, lvl_len "
                                   L"from apr_elcurve where apr_curve_id = 1 "
                                   L"order by crv_start_km, crv_start_m;"},
        {"operator_plan_points", L"select distinct km, m, riht, shab, izn from apr_crv_points "
                                 L"where ptype = 0 and adm_way_id = 1 order by km, m;"},
        {"operator_level_points", L"select distinct km, m, urov from apr_crv_points "
                                  L"where ptype = 1 and adm_way_id = 1 order by km, m;"},
        {"zline_plan", L"select t.crv_start_km, t.crv_start_m, t.crv_end_km, t.crv_end_m, "
                       L"t.crv_len_1, t.crv_len_2, t.radius, t.width, t.wear, t.enu_side_id, t.id "
                       L"from apr_zline_plan t inner join apr_zline_period p on "
                       L"t.apr_zline_period_id = p.id where " +
                           F + L" order by t.crv_start_km, t.crv_start_m"},
        {"zline_level", L"select t.lvl_start_km, t.lvl_start_m, t.lvl_end_km, t.lvl_end_m, "
                        L"t.lvl_len_1, t.lvl_len_2, t.lvl, t.id "
                        L"from apr_zline_level t inner join apr_zline_period p "
                        L"on t.apr_zline_period_id = p.id where " +
                            F + L" order by t.lvl_start_km, t.lvl_start_m"},
        // Repairs, both forms.
        {"repairs_sections", L"select r.start_date, r.end_date, s.start_km, s.start_m, s.end_km, "
                             L"s.end_m, r.enu_repair_type_id, t.name  "
                             L"from get_repair_sections(1) s "
                             L"left join repair_project r on r.id=s.repair_id "
                             L"left join enu_repair_type t on t.id=r.enu_repair_type_id;"},
        {"repairs_projects",
         L"select start_date, end_date, start_km, start_m, end_km, end_m, enu_repair_type_id, name "
         L"from repair_project rp inner join enu_repair_type ert on enu_repair_type_id = ert.id "
         L"where adm_way_id = 1 and not exists ("
         L"select start_date, start_km, start_m, end_km, end_m from repair_project rp1 "
         L"where rp.adm_way_id = rp1.adm_way_id and rp.start_date < rp1.start_date "
         L"and not ("
         L"(rp.end_km < rp1.start_km or (rp.end_km = rp1.start_km and rp.end_m < rp1.start_m)) or "
         L"(rp.start_km > rp1.end_km or (rp.start_km = rp1.end_km and rp.start_m > rp1.end_m))"
         L")) order by start_km, start_m;"},
        // Rails, joints, traffic and classes.
        {"rail_types", L"select t.start_km, t.start_m, t.end_km, t.end_m, "
                       L"t.enu_rails_type_id, e.type_of_rail, e.rail_head "
                       L"from apr_rails_sections t inner join enu_rails_type e "
                       L"on t.enu_rails_type_id = e.id "
                       L"inner join apr_rails_sections_period p "
                       L"on t.apr_rails_sections_period_id = p.id where " +
                           F + L" order by t.start_km, t.start_m;"},
        {"rail_fastenings", L"select t.start_km, t.start_m, t.end_km, t.end_m, "
                            L"t.enu_brace_type_id, e.type_of_brace "
                            L"from apr_rails_brace t inner join enu_brace_type e "
                            L"on t.enu_brace_type_id = e.id "
                            L"inner join apr_rails_brace_period p "
                            L"on t.apr_rails_brace_period_id = p.id where " +
                                F + L" order by t.start_km, t.start_m;"},
        {"joint_sections", L"select t.start_km, t.start_m, t.end_km, t.end_m "
                           L"from apr_cham_joint t inner join apr_cham_joint_period p "
                           L"on t.apr_cham_joint_period_id = p.id where " +
                               F + L" order by t.start_km, t.start_m"},
        {"traffic", L"select t.start_km, t.start_m, t.end_km, t.end_m, t.traffic "
                    L"from apr_traffic t inner join apr_traffic_period p on "
                    L"t.apr_traffic_period_id = p.id where " +
                        F + L" order by t.start_km, t.start_m"},
        {"way_class", L"select t.start_km, t.start_m, t.end_km, t.end_m, t.enu_wayclass_id "
                      L"from apr_wayclass t inner join apr_wayclass_period p on "
                      L"t.apr_wayclass_period_id = p.id where " +
                          F + L"  order by t.start_km, t.start_m"},
        {"line_classes", L"select start_km, start_m, end_km, end_m, enu_lineclass_id, "
                         L"enu_special_lines_id "
                         L"from apr_lineclass where adm_way_id = 1 order by start_km, start_m;"},
        {"line_class_name", L"select name from enu_lineclass where id = 1"},
        {"special_line_name", L"select name, s_name from enu_special_lines where id = 1"},
        {"gnss", L"select t.km, t.m, t.latitude, t.longitude, t.altitude "
                 L"from apr_gnss t inner join apr_gnss_period p on t.apr_gnss_period_id = p.id "
                 L"where " +
                     F + L"  order by t.km, t.m"},
        // The administrative lists of the entry.
        {"distances",
         L"select adm_distantion.code, adm_nod.code, adm_road.code, "
         L"adm_distantion.name, enu_dist_name.name, adm_nod.name, adm_road.name, "
         L"tpl_dist_section.start_km, tpl_dist_section.start_m, "
         L"tpl_dist_section.end_km, tpl_dist_section.end_m, adm_road.id "
         L"from adm_distantion inner join tpl_dist_section "
         L"on adm_distantion.id = tpl_dist_section.adm_distantion_id "
         L"inner join tpl_dist_section_period "
         L"on tpl_dist_section.tpl_dist_section_period_id = tpl_dist_section_period.id "
         L"inner join adm_nod on adm_distantion.adm_nod_id = adm_nod.id "
         L"inner join adm_road on adm_nod.adm_road_id = adm_road.id "
         L"inner join enu_dist_name on adm_distantion.enu_dist_name_id = enu_dist_name.id "
         L"where tpl_dist_section_period.adm_way_id = 1 "
         L"order by start_km, start_m;"},
        {"forsat_version", L"select max(forsat_ver) from srv_forsat where adm_road_id = 1"},
        {"pd_count", L"select count(id) from tpl_pd_section"},
        {"pdb_divisions",
         L"select pdb.code, pdb.fio, pdbs.start_km, pdbs.start_m, pdbs.end_km, pdbs.end_m, "
         L"pd.code, pd.fio, pchu.code, pchu.fio, pch.code, pch.name, pch.fio, edn.name from "
         L"adm_pdb pdb inner join adm_pd pd on pdb.adm_pd_id = pd.id "
         L"inner join adm_pchu pchu on pd.adm_pchu_id = pchu.id "
         L"inner join adm_distantion pch on pchu.adm_distantion_id = pch.id "
         L"inner join tpl_pdb_section pdbs on pdbs.adm_pdb_id = pdb.id "
         L"inner join tpl_pdb_section_period pdbsp on pdbs.tpl_pdb_section_period_id = pdbsp.id "
         L"inner join enu_dist_name edn on pch.enu_dist_name_id = edn.id "
         L"where pdbsp.adm_way_id = 1 order by start_km, end_km;"},
        {"pd_divisions",
         L"select tpl_pd_section.start_km, tpl_pd_section.start_m, tpl_pd_section.end_km, "
         L"tpl_pd_section.end_m, "
         L"adm_pd.code, adm_pd.fio, adm_pchu.code, adm_pchu.fio, adm_distantion.code, "
         L"adm_distantion.name, adm_distantion.fio, edn.name "
         L"from adm_pd inner join adm_pchu on adm_pd.adm_pchu_id = adm_pchu.id "
         L"inner join adm_distantion on adm_pchu.adm_distantion_id = adm_distantion.id "
         L"inner join tpl_pd_section on tpl_pd_section.adm_pd_id = adm_pd.id "
         L"inner join tpl_pd_section_period on tpl_pd_section.tpl_pd_section_period_id = "
         L"tpl_pd_section_period.id "
         L"inner join enu_dist_name edn on adm_distantion.enu_dist_name_id = edn.id "
         L"where tpl_pd_section_period.adm_way_id = 1 order by start_km, end_km;"},
        {"temporary_speeds", L"select t.speed1, t.speed2, t.speed3, t.start_km, t.start_m, "
                             L"t.end_km, t.end_m, "
                             L"e.id, e.name, e.s_name, p.start_date, p.end_date "
                             L"from apr_tempspeed t inner join apr_tempspeed_period p "
                             L"on t.apr_tempspeed_period_id = p.id "
                             L"inner join enu_tempspeed_reason e "
                             L"on t.enu_tempspeed_reason_id = e.id where " +
                                 F + L" order by t.start_km, t.start_m"},
        {"rfid", L"select t.km, t.m, t.name "
                 L"from apr_rfid t inner join apr_rfid_period p "
                 L"on t.apr_rfid_period_id = p.id where " +
                     F + L" order by t.km, t.m;"},
        {"test_runs", L"select t.enu_machine_type_id, t.start_km, t.start_m, t.end_km, t.end_m, "
                      L"t.start_date, t.end_date, t.speed1 from apr_testrun t "
                      L"where (t.adm_way_id = 1 and t.start_date <= '2024-03-05' and "
                      L"t.end_date >= '2024-03-05') order by t.start_km, t.start_m"},
        {"subgrade", L"select t.start_km, t.start_m, t.end_km, t.end_m, t.comment "
                     L"from apr_deform_subgrade t inner join apr_deform_subgrade_period p "
                     L"on t.apr_deform_subgrade_period_id = p.id where " +
                         F + L" order by t.start_km, t.start_m;"},
        // The coordinate markers of measured rides.
        {"markers",
         L"SELECT a.ABSCOORD, a.IDENT_OBJECT, m.WAY_MARKER_TYPE, a.LATITUDE, a.LONGITUDE, "
         L"t.DATE_TRAIL FROM MSR_WAY_MARKER a inner join ENU_MARKER_TYPE m on "
         L"m.ID=a.ENU_MARKER_TYPE_ID inner join msr_trail t on t.id=a.MSR_TRAIL_ID inner join "
         L"adm_way w on w.id=t.ADM_WAY_ID inner join ADM_DIRECTION d on "
         L"d.ID=w.ADM_DIRECTION_ID where t.reference_file=1 and d.CODE='12001' and w.CODE='1' "
         L"order by t.DATE_TRAIL descending, abscoord"},
        // The automatic ride start's probes of a road database.
        {"direction_name", L"select name from adm_direction where code = '12001'"},
        {"way_probe", L"select count(adm_way.id) from adm_way inner join adm_direction on "
                      L"adm_way.adm_direction_id = adm_direction.id "
                      L"inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
                      L"where adm_direction.code = '12001 ' and adm_way.code = '1' "
                      L"and (gwp.start_km < '3' or gwp.start_km = '3') "
                      L"and (gwp.end_km > '3' or gwp.end_km = '3') "
                      L"and (gwp.start_km < '9' or gwp.start_km = '9') "
                      L"and (gwp.end_km > '9' or gwp.end_km = '9') "},
        {"database_id", L"select cast(db_id as varchar(32)) from srv_db_info;"},
    };
    // The reference stays valid until the program's statics are destroyed, and the const vector
    // cannot grow or move its elements. StatementText relies on this when it hands out a reference
    // to a text inside the table.
    return table;
}
} // namespace trackdb
