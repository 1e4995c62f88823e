-- Track database: a synthetic direction with two ways, for tests, the
-- benchmark and the demo run.
--
-- Everything is derived from the length of way "1" in whole km, taken from
-- the session variable TRACKDB_WAY_KM (30 when unset; lavesta-trackdb sets
-- it from its --km argument). The way runs from km 1 metre 0 to km N metre
-- 500 (N the length); its objects repeat in blocks of 20 km, so a longer
-- way gets proportionally more rows. Way "2" of the same direction is a
-- short way of 10 km with a few lists only. Ids come from the generators in
-- insertion order, so a fresh database always gets the same ids.
--
-- Periods: 1 the current data of way 1 (2020-01-01 .. 2099-12-31), 2 the
-- former data of way 1 (2010-01-01 .. 2019-12-31), 3 the current data of
-- way 2. Every period table has these three rows in this order.

set term ^ ;

execute block as
  declare n integer;
  declare b integer;
  declare k integer;
  declare i integer;
  declare kk integer;
  declare curve integer;
  declare pos double precision;
begin
  n = coalesce(cast(rdb$get_context('USER_SESSION', 'TRACKDB_WAY_KM') as integer), 30);
  if (n < 20) then
    n = 20;

  insert into srv_options (default_km_length) values (1000);
  insert into srv_db_info (db_id) values ('TRACKDB-SYNTHETIC');
  insert into srv_version (version) values (1396);

  -- Railways, track units and the direction.
  insert into adm_road (id, code, name) values (gen_id(gen_adm_road, 1), 28, 'Северная железная дорога');
  insert into adm_road (id, code, name) values (gen_id(gen_adm_road, 1), 51, 'Приозёрная железная дорога');
  insert into adm_nod (id, adm_road_id, code, name) values (gen_id(gen_adm_nod, 1), 1, 3, 'Синегорский регион');
  insert into adm_nod (id, adm_road_id, code, name) values (gen_id(gen_adm_nod, 1), 2, 7, 'Краснолесский регион');
  insert into enu_dist_name (id, name) values (gen_id(gen_enu_dist_name, 1), 'ПЧ');
  insert into enu_dist_name (id, name) values (gen_id(gen_enu_dist_name, 1), 'ИЧ');
  insert into adm_distantion (id, adm_nod_id, enu_dist_name_id, code, name, fio)
    values (gen_id(gen_adm_distantion, 1), 1, 1, '12', 'Синегорская дистанция пути', 'Иванов И. И.');
  insert into adm_distantion (id, adm_nod_id, enu_dist_name_id, code, name, fio)
    values (gen_id(gen_adm_distantion, 1), 2, 2, '14', 'Краснолесская дистанция инфраструктуры', 'Петров П. П.');
  insert into adm_pchu (id, adm_distantion_id, code, fio) values (gen_id(gen_adm_pchu, 1), 1, '1', 'Сидоров С. С.');
  insert into adm_pchu (id, adm_distantion_id, code, fio) values (gen_id(gen_adm_pchu, 1), 2, '2', 'Кузнецов К. К.');
  insert into adm_pd (id, adm_pchu_id, code, fio) values (gen_id(gen_adm_pd, 1), 1, '3', 'Смирнов А. А.');
  insert into adm_pd (id, adm_pchu_id, code, fio) values (gen_id(gen_adm_pd, 1), 2, '4', 'Попов Б. Б.');
  insert into adm_pdb (id, adm_pd_id, code, fio) values (gen_id(gen_adm_pdb, 1), 1, '5', 'Васильев В. В.');
  insert into adm_pdb (id, adm_pd_id, code, fio) values (gen_id(gen_adm_pdb, 1), 2, '6', 'Новиков Г. Г.');
  insert into adm_direction (id, code, name, enu_dir_type_id)
    values (gen_id(gen_adm_direction, 1), 12001, 'Синегорск - Краснолесье', 1);
  insert into adm_way (id, adm_direction_id, code) values (gen_id(gen_adm_way, 1), 1, '1');
  insert into adm_way (id, adm_direction_id, code) values (gen_id(gen_adm_way, 1), 1, '2');
  -- Codes of way 1 in the operator's system; road 28 twice (the first wins).
  insert into adm_forsat_code (id, adm_road_id, adm_way_id, forsat_id) values (gen_id(gen_adm_forsat_code, 1), 1, 1, '100001');
  insert into adm_forsat_code (id, adm_road_id, adm_way_id, forsat_id) values (gen_id(gen_adm_forsat_code, 1), 2, 1, '200001');
  insert into adm_forsat_code (id, adm_road_id, adm_way_id, forsat_id) values (gen_id(gen_adm_forsat_code, 1), 1, 1, '100002');
  insert into adm_forsat_code (id, adm_road_id, adm_way_id, forsat_id) values (gen_id(gen_adm_forsat_code, 1), 1, 2, '100003');
  insert into srv_forsat (id, adm_road_id, forsat_ver) values (gen_id(gen_srv_forsat, 1), 1, '3.2');
  insert into srv_forsat (id, adm_road_id, forsat_ver) values (gen_id(gen_srv_forsat, 1), 1, '3.4');
  insert into srv_forsat (id, adm_road_id, forsat_ver) values (gen_id(gen_srv_forsat, 1), 2, '2.9');
  insert into adm_station (id, code, name) values (gen_id(gen_adm_station, 1), '1201', 'Синегорск');
  insert into adm_station (id, code, name) values (gen_id(gen_adm_station, 1), '1202', 'Берёзовка');
  insert into adm_station (id, code, name) values (gen_id(gen_adm_station, 1), '1203', 'Краснолесье');

  -- Enumerations.
  insert into enu_point_object_type (id, name, stype) values (gen_id(gen_enu_point_object_type, 1), 'Стрелочный перевод', 'СП');
  insert into enu_side (id, s_name, name) values (-1, 'лев', 'левая');
  insert into enu_side (id, s_name, name) values (0, '', 'ось пути');
  insert into enu_side (id, s_name, name) values (1, 'пр', 'правая');
  insert into enu_switch_dir (id, name, name2) values (-1, 'противошёрстная', 'пш');
  insert into enu_switch_dir (id, name, name2) values (0, 'не задано', '-');
  insert into enu_switch_dir (id, name, name2) values (1, 'пошёрстная', 'ш');
  insert into enu_norma_width (id, norma) values (gen_id(gen_enu_norma_width, 1), 1520);
  insert into enu_norma_width (id, norma) values (gen_id(gen_enu_norma_width, 1), 1530);
  insert into enu_norma_level (id, norma) values (gen_id(gen_enu_norma_level, 1), 0);
  insert into enu_norma_level (id, norma) values (gen_id(gen_enu_norma_level, 1), 6);
  insert into enu_norma_diameter (id, norma) values (gen_id(gen_enu_norma_diameter, 1), 36);
  insert into enu_norma_diameter (id, norma) values (gen_id(gen_enu_norma_diameter, 1), 32);
  insert into enu_tempspeed_reason (id, name, s_name) values (gen_id(gen_enu_tempspeed_reason, 1), 'Ремонт пути', 'РП');
  insert into enu_tempspeed_reason (id, name, s_name) values (gen_id(gen_enu_tempspeed_reason, 1), 'Выплеск', 'ВП');
  insert into enu_cross_mark (id, mark, len, itype) values (gen_id(gen_enu_cross_mark, 1), '1/11', 33.4, 1);
  insert into enu_cross_mark (id, mark, len, itype) values (gen_id(gen_enu_cross_mark, 1), '1/9', 29.7, 1);
  insert into enu_cross_mark (id, mark, len, itype) values (gen_id(gen_enu_cross_mark, 1), '1/18', 57.5, 1);
  insert into enu_cross_mark (id, mark, len, itype) values (gen_id(gen_enu_cross_mark, 1), 'Дв.перекр.', 47, 2);
  insert into enu_repair_type (id, name) values (gen_id(gen_enu_repair_type, 1), 'Капитальный ремонт');
  insert into enu_repair_type (id, name) values (gen_id(gen_enu_repair_type, 1), 'Средний ремонт');
  insert into enu_rails_type (id, type_of_rail, rail_head) values (gen_id(gen_enu_rails_type, 1), 'р65', 75);
  insert into enu_rails_type (id, type_of_rail, rail_head) values (gen_id(gen_enu_rails_type, 1), 'р50', 72);
  insert into enu_brace_type (id, type_of_brace) values (gen_id(gen_enu_brace_type, 1), 'К2');
  insert into enu_brace_type (id, type_of_brace) values (gen_id(gen_enu_brace_type, 1), 'АРС');
  insert into enu_lineclass (id, name) values (gen_id(gen_enu_lineclass, 1), 'Первый класс');
  insert into enu_lineclass (id, name) values (gen_id(gen_enu_lineclass, 1), 'Второй класс');
  insert into enu_special_lines (id, name, s_name) values (gen_id(gen_enu_special_lines, 1), 'Скоростная линия', 'СК');
  insert into enu_marker_type (id, way_marker_type) values (gen_id(gen_enu_marker_type, 1), 1);
  insert into enu_marker_type (id, way_marker_type) values (gen_id(gen_enu_marker_type, 1), 4);

  -- The periods, in the same order in every period table.
  insert into tpl_nst_km_period values (gen_id(gen_tpl_nst_km_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_nst_km_period values (gen_id(gen_tpl_nst_km_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_nst_km_period values (gen_id(gen_tpl_nst_km_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into tpl_pd_section_period values (gen_id(gen_tpl_pd_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_pd_section_period values (gen_id(gen_tpl_pd_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_pd_section_period values (gen_id(gen_tpl_pd_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into tpl_pdb_section_period values (gen_id(gen_tpl_pdb_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_pdb_section_period values (gen_id(gen_tpl_pdb_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_pdb_section_period values (gen_id(gen_tpl_pdb_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into tpl_station_section_period values (gen_id(gen_tpl_station_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_station_section_period values (gen_id(gen_tpl_station_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_station_section_period values (gen_id(gen_tpl_station_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_speed_period values (gen_id(gen_apr_speed_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_speed_period values (gen_id(gen_apr_speed_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_speed_period values (gen_id(gen_apr_speed_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_tempspeed_period values (gen_id(gen_apr_tempspeed_period, 1), 1, '2024-01-01', '2024-12-31');
  insert into apr_tempspeed_period values (gen_id(gen_apr_tempspeed_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_tempspeed_period values (gen_id(gen_apr_tempspeed_period, 1), 2, '2024-01-01', '2024-12-31');
  insert into apr_rfid_period values (gen_id(gen_apr_rfid_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_rfid_period values (gen_id(gen_apr_rfid_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_rfid_period values (gen_id(gen_apr_rfid_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_deform_subgrade_period values (gen_id(gen_apr_deform_subgrade_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_deform_subgrade_period values (gen_id(gen_apr_deform_subgrade_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_deform_subgrade_period values (gen_id(gen_apr_deform_subgrade_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_curve_period values (gen_id(gen_apr_curve_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_curve_period values (gen_id(gen_apr_curve_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_curve_period values (gen_id(gen_apr_curve_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_zline_period values (gen_id(gen_apr_zline_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_zline_period values (gen_id(gen_apr_zline_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_zline_period values (gen_id(gen_apr_zline_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_norma_width_period values (gen_id(gen_apr_norma_width_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_norma_width_period values (gen_id(gen_apr_norma_width_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_norma_width_period values (gen_id(gen_apr_norma_width_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_norma_level_period values (gen_id(gen_apr_norma_level_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_norma_level_period values (gen_id(gen_apr_norma_level_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_norma_level_period values (gen_id(gen_apr_norma_level_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_check_sections_period values (gen_id(gen_apr_check_sections_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_check_sections_period values (gen_id(gen_apr_check_sections_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_check_sections_period values (gen_id(gen_apr_check_sections_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into bld_bridge_section_period values (gen_id(gen_bld_bridge_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into bld_bridge_section_period values (gen_id(gen_bld_bridge_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into bld_bridge_section_period values (gen_id(gen_bld_bridge_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into bld_tunnel_section_period values (gen_id(gen_bld_tunnel_section_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into bld_tunnel_section_period values (gen_id(gen_bld_tunnel_section_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into bld_tunnel_section_period values (gen_id(gen_bld_tunnel_section_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_insulated_joint_period values (gen_id(gen_apr_insulated_joint_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_insulated_joint_period values (gen_id(gen_apr_insulated_joint_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_insulated_joint_period values (gen_id(gen_apr_insulated_joint_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_profmarks_period values (gen_id(gen_apr_profmarks_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_profmarks_period values (gen_id(gen_apr_profmarks_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_profmarks_period values (gen_id(gen_apr_profmarks_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_crossings_period values (gen_id(gen_apr_crossings_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_crossings_period values (gen_id(gen_apr_crossings_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_crossings_period values (gen_id(gen_apr_crossings_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into tpl_switch_period values (gen_id(gen_tpl_switch_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into tpl_switch_period values (gen_id(gen_tpl_switch_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into tpl_switch_period values (gen_id(gen_tpl_switch_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_long_rails_period values (gen_id(gen_apr_long_rails_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_long_rails_period values (gen_id(gen_apr_long_rails_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_long_rails_period values (gen_id(gen_apr_long_rails_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_crosstie_period values (gen_id(gen_apr_crosstie_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_crosstie_period values (gen_id(gen_apr_crosstie_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_crosstie_period values (gen_id(gen_apr_crosstie_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_straight_side_period values (gen_id(gen_apr_straight_side_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_straight_side_period values (gen_id(gen_apr_straight_side_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_straight_side_period values (gen_id(gen_apr_straight_side_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_boltslot_period values (gen_id(gen_apr_boltslot_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_boltslot_period values (gen_id(gen_apr_boltslot_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_boltslot_period values (gen_id(gen_apr_boltslot_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_rails_sections_period values (gen_id(gen_apr_rails_sections_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_rails_sections_period values (gen_id(gen_apr_rails_sections_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_rails_sections_period values (gen_id(gen_apr_rails_sections_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_rails_brace_period values (gen_id(gen_apr_rails_brace_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_rails_brace_period values (gen_id(gen_apr_rails_brace_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_rails_brace_period values (gen_id(gen_apr_rails_brace_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_cham_joint_period values (gen_id(gen_apr_cham_joint_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_cham_joint_period values (gen_id(gen_apr_cham_joint_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_cham_joint_period values (gen_id(gen_apr_cham_joint_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_traffic_period values (gen_id(gen_apr_traffic_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_traffic_period values (gen_id(gen_apr_traffic_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_traffic_period values (gen_id(gen_apr_traffic_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_wayclass_period values (gen_id(gen_apr_wayclass_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_wayclass_period values (gen_id(gen_apr_wayclass_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_wayclass_period values (gen_id(gen_apr_wayclass_period, 1), 2, '2020-01-01', '2099-12-31');
  insert into apr_gnss_period values (gen_id(gen_apr_gnss_period, 1), 1, '2020-01-01', '2099-12-31');
  insert into apr_gnss_period values (gen_id(gen_apr_gnss_period, 1), 1, '2010-01-01', '2019-12-31');
  insert into apr_gnss_period values (gen_id(gen_apr_gnss_period, 1), 2, '2020-01-01', '2099-12-31');

  -- Way extents: two distances on way 1 (split at km 10), one on way 2.
  -- Regular kms count their metres from 1, so sections start and meet at
  -- metre 1. The distances are read without a date, so no former period
  -- holds any.
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 1, 1, 1, 1, 10, 1);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 1, 2, 10, 1, :n, 500);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 3, 1, 1, 1, 11, 0);

  -- Non-standard kms: km 5 long (1250 m), km 12 short (850 m), one beyond
  -- the way's end; the former period had km 7 long instead.
  insert into tpl_nst_km values (gen_id(gen_tpl_nst_km, 1), 1, 5, 1, 1251, 1250);
  insert into tpl_nst_km values (gen_id(gen_tpl_nst_km, 1), 1, 12, 0, 850, 849);
  insert into tpl_nst_km values (gen_id(gen_tpl_nst_km, 1), 1, :n + 5, 1, 1101, 1100);
  insert into tpl_nst_km values (gen_id(gen_tpl_nst_km, 1), 2, 7, 1, 1101, 1100);
  insert into tpl_nst_km values (gen_id(gen_tpl_nst_km, 1), 3, 3, 1, 1051, 1050);

  -- Divisions: ПД sections at km 1..10 and 10..end; ПДБ sections by 5 km.
  insert into tpl_pd_section values (gen_id(gen_tpl_pd_section, 1), 1, 1, 1, 1, 10, 1);
  insert into tpl_pd_section values (gen_id(gen_tpl_pd_section, 1), 1, 2, 10, 1, :n, 500);
  insert into tpl_pd_section values (gen_id(gen_tpl_pd_section, 1), 3, 1, 1, 1, 11, 0);
  k = 1;
  while (k < n) do
  begin
    insert into tpl_pdb_section values (gen_id(gen_tpl_pdb_section, 1), 1, iif(:k < 10, 1, 2),
      :k, 1, iif(:k + 5 > :n, :n, :k + 5), iif(:k + 5 > :n, 500, 1));
    k = k + 5;
  end
  insert into tpl_pdb_section values (gen_id(gen_tpl_pdb_section, 1), 3, 1, 1, 1, 11, 0);

  -- Measured rides and their markers.
  insert into msr_trail (id, adm_way_id, date_trail, reference_file) values (gen_id(gen_msr_trail, 1), 1, '2023-05-10 09:15:00', 1);
  insert into msr_trail (id, adm_way_id, date_trail, reference_file) values (gen_id(gen_msr_trail, 1), 1, '2024-01-20 14:30:00', 1);
  insert into msr_way_marker values (gen_id(gen_msr_way_marker, 1), 1, 1, 2001, 1002, 0.97, 0.65);
  insert into msr_way_marker values (gen_id(gen_msr_way_marker, 1), 2, 1, 2003, 1002, 0.97, 0.65);
  insert into msr_way_marker values (gen_id(gen_msr_way_marker, 1), 2, 2, 7551, 2005, 0.971, 0.651);

  -- Blocks of 20 km: stations, speeds, the three kinds of passport curves
  -- and every other list.
  b = 0;
  while (b * 20 + 21 <= n) do
  begin
    k = b * 20 + 1;
    begin
      -- Stations: at the block's start and in its middle.
      insert into tpl_station_section values (gen_id(gen_tpl_station_section, 1), 1, 1 + mod(:b, 3),
        :k + 1, 200, :k + 2, 100, :k + 1, 650);
      insert into tpl_station_section values (gen_id(gen_tpl_station_section, 1), 1, 1 + mod(:b + 1, 3),
        :k + 9, 300, :k + 10, 200, :k + 9, 750);

      -- Speeds by order: a change at +7.3, a gap of 400 m at +13, a short
      -- gap of 60 m at +17.
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 1, :k, 0, :k + 7, 300,
        120, 80, 80, 100, null, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 1, :k + 7, 300, :k + 13, 0,
        100, 70, 70, 90, null, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 1, :k + 13, 400, :k + 17, 0,
        140, 90, 90, 120, 160, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 1, :k + 17, 60, :k + 20, 0,
        120, 90, 80, 100, null, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 0, :k, 0, :k + 7, 300,
        110, 80, 80, 100, null, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 0, :k + 7, 300, :k + 20, 0,
        90, 70, 70, 90, null, null, null, null, null, null, null, null, null);
      insert into apr_speed values (gen_id(gen_apr_speed, 1), 2, 1, :k, 0, :k + 20, 0,
        80, 60, 60, null, null, null, null, null, null, null, null, null, null);

      -- Station-model passport curves with their elements.
      insert into apr_curve values (gen_id(gen_apr_curve, 1), 1, -1, 0,
        :k + 2, 300, :k + 2, 300, :k + 2, 900, :k + 2, 900, 1.0, 1.0, 0.5, 0.5) returning id into :curve;
      insert into apr_elcurve values (gen_id(gen_apr_elcurve, 1), :curve, 600, 120, 1520, 0,
        1.0, 1.0, 0.5, 0.5, :k + 2, 400, 400, :k + 2, 400, 400);
      insert into apr_curve values (gen_id(gen_apr_curve, 1), 1, 1, 12.5,
        :k + 6, 100, :k + 6, 100, :k + 6, 800, :k + 6, 800, 1.0, 1.0, 0.5, 0.5) returning id into :curve;
      insert into apr_elcurve values (gen_id(gen_apr_elcurve, 1), :curve, 1200, 80, 1520, 2,
        1.0, 1.0, 0.5, 0.5, :k + 6, 200, 250, :k + 6, 200, 250);
      insert into apr_elcurve values (gen_id(gen_apr_elcurve, 1), :curve, 900, 90, 1524, 3,
        1.0, 1.0, 0.5, 0.5, :k + 6, 450, 250, :k + 6, 450, 250);

      -- Operator-system curve points: a plan curve and a level curve.
      i = 0;
      while (i <= 12) do
      begin
        pos = 100 + i * 50;
        insert into apr_crv_points (id, adm_way_id, ptype, km, m, riht, shab, izn, urov)
          values (gen_id(gen_apr_crv_points, 1), 1, 0, :k + 3, :pos,
            iif(:i < 2 or :i > 10, 0, iif(:i < 4, (:i - 1) * 40, iif(:i > 8, (11 - :i) * 40, 100))),
            1520 + iif(:i between 4 and 8, 4, 0), iif(:i between 4 and 8, 2, 0), null);
        insert into apr_crv_points (id, adm_way_id, ptype, km, m, riht, shab, izn, urov)
          values (gen_id(gen_apr_crv_points, 1), 1, 1, :k + 3, :pos, null, null, null,
            iif(:i < 2 or :i > 10, 0, iif(:i < 4, (:i - 1) * 30, iif(:i > 8, (11 - :i) * 30, 75))));
        i = i + 1;
      end

      -- Zero-line (ДИ) curves.
      insert into apr_zline_plan values (gen_id(gen_apr_zline_plan, 1), 1, :k + 8, 100, :k + 8, 700,
        60, 60, 800, 1520, 0, -1);
      insert into apr_zline_plan values (gen_id(gen_apr_zline_plan, 1), 1, :k + 8, 700, :k + 8, 900,
        0, 50, 650, 1522, 1, -1);
      insert into apr_zline_level values (gen_id(gen_apr_zline_level, 1), 1, :k + 8, 100, :k + 8, 900,
        60, 50, 90);

      -- Norms: wider gauge on the curves of +2, a level norm on +6.
      insert into apr_norma_width values (gen_id(gen_apr_norma_width, 1), 1, 1, :k, 0, :k + 2, 300);
      insert into apr_norma_width values (gen_id(gen_apr_norma_width, 1), 1, 2, :k + 2, 300, :k + 2, 900);
      insert into apr_norma_width values (gen_id(gen_apr_norma_width, 1), 1, 1, :k + 2, 900, :k + 20, 0);
      insert into apr_norma_level values (gen_id(gen_apr_norma_level, 1), 1, 2, :k + 6, 100, :k + 6, 800);
      -- Check sections, some measures left NULL.
      insert into apr_check_sections values (gen_id(gen_apr_check_sections, 1), 1, :k + 4, 100, :k + 4, 600,
        1521.5, 1.2, 2.5, 1.1, 0.3, 0.1, null, null, 3.5, null, 0.2, 0.05, 1.5, 0.4, null, 0.3,
        8.5, 0.7, 9.1, 0.6, 12, 1.5);

      -- Bridges (20, 80 and 150 m; zones of the last two overlap), a tunnel.
      insert into bld_bridge_section values (gen_id(gen_bld_bridge_section, 1), 1, 'Мост через ручей Каменный', :k + 10, 500, :k + 10, 520);
      insert into bld_bridge_section values (gen_id(gen_bld_bridge_section, 1), 1, 'Мост через реку Быстрая', :k + 11, 100, :k + 11, 180);
      insert into bld_bridge_section values (gen_id(gen_bld_bridge_section, 1), 1, 'Путепровод Северный', :k + 11, 500, :k + 11, 650);
      insert into bld_tunnel_section values (gen_id(gen_bld_tunnel_section, 1), 1, 'Тоннель Лесной', :k + 15, 200, :k + 15, 700);
      insert into apr_insulated_joint values (gen_id(gen_apr_insulated_joint, 1), 1, :k + 1, 150);
      insert into apr_insulated_joint values (gen_id(gen_apr_insulated_joint, 1), 1, :k + 2, 150);
      insert into apr_profmarks values (gen_id(gen_apr_profmarks, 1), 1, 152.4, :k + 3, 0);
      insert into apr_profmarks values (gen_id(gen_apr_profmarks, 1), 1, 150.9, :k + 8, 500);
      insert into apr_crossings values (gen_id(gen_apr_crossings, 1), 1, 'Переезд Заречный', -1, :k + 5, 300, :k + 5, 315);
      insert into apr_crossings values (gen_id(gen_apr_crossings, 1), 1, 'Переезд Лесной', 1, :k + 14, 40, :k + 14, 52);

      -- Switches of several cross marks at the stations.
      insert into tpl_switch values (gen_id(gen_tpl_switch, 1), 1, :k + 1, 300, 1, -1, '1', 1, 1);
      insert into tpl_switch values (gen_id(gen_tpl_switch, 1), 1, :k + 1, 900, -1, 1, '3', 2, 1);
      insert into tpl_switch values (gen_id(gen_tpl_switch, 1), 1, :k + 9, 400, 1, 1, '5', 3, 1);
      insert into tpl_switch values (gen_id(gen_tpl_switch, 1), 1, :k + 10, 100, -1, -1, '7', 4, 1);

      -- Long rails on both sides, sleepers, straight-side thread, bolt holes.
      insert into apr_long_rails values (gen_id(gen_apr_long_rails, 1), 1, -1, '12', :k + 3, 0, :k + 5, 0);
      insert into apr_long_rails values (gen_id(gen_apr_long_rails, 1), 1, 1, '13', :k + 3, 50, :k + 5, 50);
      insert into apr_long_rails values (gen_id(gen_apr_long_rails, 1), 1, 0, '14', :k + 6, 0, :k + 7, 0);
      insert into apr_crosstie values (gen_id(gen_apr_crosstie, 1), 1, 1, :k, 0, :k + 10, 0);
      insert into apr_crosstie values (gen_id(gen_apr_crosstie, 1), 1, 2, :k + 10, 0, :k + 20, 0);
      insert into apr_straight_side values (gen_id(gen_apr_straight_side, 1), 1, -1, :k + 12, 0, :k + 14, 0);
      insert into apr_boltslot values (gen_id(gen_apr_boltslot, 1), 1, 2, :k + 16, 0, :k + 17, 0);

      -- Rails, fastenings, joints with butt straps, traffic, way class.
      insert into apr_rails_sections values (gen_id(gen_apr_rails_sections, 1), 1, 2, :k + 4, 0, :k + 8, 0);
      insert into apr_rails_brace values (gen_id(gen_apr_rails_brace, 1), 1, 2, :k + 4, 0, :k + 12, 0);
      insert into apr_cham_joint values (gen_id(gen_apr_cham_joint, 1), 1, :k + 7, 100, :k + 7, 400);
      insert into apr_traffic values (gen_id(gen_apr_traffic, 1), 1, :k, 0, :k + 10, 0, 45.5);
      insert into apr_traffic values (gen_id(gen_apr_traffic, 1), 1, :k + 10, 0, :k + 20, 0, 38.25);
      insert into apr_wayclass values (gen_id(gen_apr_wayclass, 1), 1, :k, 0, :k + 20, 0, 2);
      insert into apr_lineclass (id, adm_way_id, enu_lineclass_id, enu_special_lines_id, start_km, start_m, end_km, end_m)
        values (gen_id(gen_apr_lineclass, 1), 1, 1, iif(mod(:b, 2) = 0, 1, null), :k, 0, :k + 20, 0);

      -- GNSS labels, RFID labels, a temporary speed, a subgrade deformation.
      kk = 0;
      while (kk < 20) do
      begin
        insert into apr_gnss values (gen_id(gen_apr_gnss, 1), 1, :k + :kk, 500,
          55.75 + (:k + :kk) * 0.009, 37.61 + (:k + :kk) * 0.004, 150 + mod(:k + :kk, 7));
        kk = kk + 5;
      end
      insert into apr_rfid values (gen_id(gen_apr_rfid, 1), 1, :k + 4, 0, 'Метка ' || (:k + 4));
      insert into apr_tempspeed values (gen_id(gen_apr_tempspeed, 1), 1, 1, 60, 60, 50, :k + 5, 0, :k + 5, 800);
      insert into apr_tempspeed values (gen_id(gen_apr_tempspeed, 1), 1, 2, 0, 40, 40, :k + 12, 0, :k + 12, 500);
      insert into apr_deform_subgrade values (gen_id(gen_apr_deform_subgrade, 1), 1, :k + 13, 100, :k + 13, 250, 'Просадка насыпи');
      insert into apr_testrun (id, adm_way_id, enu_machine_type_id, start_date, end_date, speed1, start_km, start_m, end_km, end_m)
        values (gen_id(gen_apr_testrun, 1), 1, 3, '2024-02-01 00:00:00', '2024-04-30 23:59:59', 200, :k + 14, 0, :k + 18, 0);

      -- Repairs: a project started in 2019 that a 2021 project overlaps, and
      -- one that nothing overlaps.
      insert into repair_project (id, adm_way_id, enu_repair_type_id, start_date, end_date, start_km, start_m, end_km, end_m)
        values (gen_id(gen_repair_project, 1), 1, 1, '2019-04-01 00:00:00', '2019-10-31 00:00:00', :k + 4, 100, :k + 4, 900);
      insert into repair_project (id, adm_way_id, enu_repair_type_id, start_date, end_date, start_km, start_m, end_km, end_m)
        values (gen_id(gen_repair_project, 1), 1, 2, '2021-05-01 00:00:00', '2021-09-30 00:00:00', :k + 4, 500, :k + 5, 200);
      insert into repair_project (id, adm_way_id, enu_repair_type_id, start_date, end_date, start_km, start_m, end_km, end_m)
        values (gen_id(gen_repair_project, 1), 1, 2, '2022-06-01 00:00:00', '2022-08-31 00:00:00', :k + 16, 100, :k + 16, 400);
    end
    b = b + 1;
  end

  -- The tail of the way after the last full block: speeds and a station.
  k = b * 20 + 1;
  begin
    insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 1, :k, 0, :n, 500,
      100, 80, 80, null, null, null, null, null, null, null, null, null, null);
    insert into apr_speed values (gen_id(gen_apr_speed, 1), 1, 0, :k, 0, :n, 500,
      90, 80, 80, null, null, null, null, null, null, null, null, null, null);
    insert into tpl_station_section values (gen_id(gen_tpl_station_section, 1), 1, 3,
      :n, 100, :n, 400, :n, 250);
  end

  -- Way 2: kms, speeds, a station.
  insert into apr_speed values (gen_id(gen_apr_speed, 1), 3, 1, 1, 0, 11, 0,
    60, 40, 40, null, null, null, null, null, null, null, null, null, null);
  insert into tpl_station_section values (gen_id(gen_tpl_station_section, 1), 3, 2, 4, 100, 4, 800, 4, 450);
end^

set term ; ^

-- Browsing the track database: two more directions (main ways of kind 0,
-- station ways of kind 2), a way over both roads with two periods, ride
-- files and spans, stations with and without parks, station ways with their
-- objects, rides and operator marks, and names that hold apostrophes.
-- Absolute coordinates count 1000 m a km (get_abscoord_fast).
set term ^ ;

execute block as
begin
  -- Way 3 (13002 "1"): the former period runs to km 8 m 500 on road 28; the
  -- current one splits at km 6 m 250 between the roads. Way 4 (13002 "2")
  -- and way 5 (13003 "3") have one period each.
  insert into adm_direction (id, code, name, enu_dir_type_id)
    values (gen_id(gen_adm_direction, 1), 13002, 'Синегорск - Озёрная', 0);
  insert into adm_direction (id, code, name, enu_dir_type_id)
    values (gen_id(gen_adm_direction, 1), 13003, 'Синегорск - Сортировочная', 2);
  insert into adm_way (id, adm_direction_id, code) values (gen_id(gen_adm_way, 1), 2, '1');
  insert into adm_way (id, adm_direction_id, code) values (gen_id(gen_adm_way, 1), 2, '2');
  insert into adm_way (id, adm_direction_id, code) values (gen_id(gen_adm_way, 1), 3, '3');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 3, '2010-01-01', '2019-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 3, '2020-01-01', '2099-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 4, '2020-01-01', '2099-12-31');
  insert into tpl_dist_section_period values (gen_id(gen_tpl_dist_section_period, 1), 5, '2020-01-01', '2099-12-31');
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 4, 1, 1, 0, 8, 500);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 5, 1, 1, 0, 6, 250);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 5, 2, 6, 250, 9, 0);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 6, 1, 2, 0, 4, 0);
  insert into tpl_dist_section values (gen_id(gen_tpl_dist_section, 1), 7, 1, 1, 0, 2, 500);

  -- Rides: the two of way 1 get their files, then rides of ways 3 and 5.
  update msr_trail set filename = 'way1_2023.o5f', nvps = 'ЦНИИ-4', start_abs = 2000, end_abs = 15000
    where id = 1;
  update msr_trail set filename = 'way1_2024.o5f', nvps = 'ЦНИИ-4', start_abs = 12000, end_abs = 18000
    where id = 2;
  insert into msr_trail (id, adm_way_id, date_trail, reference_file, filename, nvps, start_abs, end_abs)
    values (gen_id(gen_msr_trail, 1), 3, '2024-03-01 10:00:00', 0, 'way3_''north''.o5f', 'ЭРА', 1000, 5000);
  insert into msr_trail (id, adm_way_id, date_trail, reference_file, filename, nvps, start_abs, end_abs)
    values (gen_id(gen_msr_trail, 1), 3, '2024-06-01 10:00:00', 0, 'way3_south.o5f', 'ЭРА', 7000, 8500);
  insert into msr_trail (id, adm_way_id, date_trail, reference_file, filename, nvps, start_abs, end_abs)
    values (gen_id(gen_msr_trail, 1), 5, '2024-07-01 10:00:00', 0, 'way5.o5f', 'ЭРА', 1200, 1800);

  -- Stations: 1201 and 1204 with parks, 1202 without, 1203 on road 51
  -- without; a park whose name holds apostrophes.
  insert into adm_station (id, code, name) values (gen_id(gen_adm_station, 1), '1204', 'Озёрная');
  insert into adm_station_road values (1, 1);
  insert into adm_station_road values (2, 1);
  insert into adm_station_road values (3, 2);
  insert into adm_station_road values (4, 1);
  insert into stw_park values (gen_id(gen_stw_park, 1), 1, 'Чётный парк');
  insert into stw_park values (gen_id(gen_stw_park, 1), 1, 'Парк ''Б''');
  insert into stw_park values (gen_id(gen_stw_park, 1), 4, 'Главный парк');
  insert into stw_way values (gen_id(gen_stw_way, 1), 1, '3');
  insert into stw_way values (gen_id(gen_stw_way, 1), 1, '1');
  insert into stw_way values (gen_id(gen_stw_way, 1), 2, '5''а');
  insert into stw_way values (gen_id(gen_stw_way, 1), 3, '1');

  -- Objects of way "3" of the even park (id 1) and one of way "5'а".
  insert into enu_object_type values (1, 'Св', 'Светофор');
  insert into enu_object_type values (2, 'Стр', 'Стрелочный перевод');
  insert into stw_object values (gen_id(gen_stw_object, 1), 1, 'Н1');
  insert into stw_object values (gen_id(gen_stw_object, 1), 2, '12');
  insert into stw_object values (gen_id(gen_stw_object, 1), 1, 'Ч''2');
  insert into stw_object values (gen_id(gen_stw_object, 1), 2, '14');
  insert into stw_point_to_object values (gen_id(gen_stw_point_to_object, 1), 1, 1, 0, 120.5, 12.5, 12);
  insert into stw_point_to_object values (gen_id(gen_stw_point_to_object, 1), 2, 1, 0, 340, 0, 0);
  insert into stw_point_to_object values (gen_id(gen_stw_point_to_object, 1), 3, 1, null, null, 7.25, 0);
  insert into stw_point_to_object values (gen_id(gen_stw_point_to_object, 1), 4, 3, 0, 60, 3, 3);

  -- Rides over way "3" of the even park: two marks, the first bound to
  -- "Св Н1"; a ride whose file name holds an apostrophe, a ride without marks.
  insert into stw_trail values (gen_id(gen_stw_trail, 1), 1, 'St1201_3_a.s5f', '2024-05-01 09:00:00');
  insert into stw_trail values (gen_id(gen_stw_trail, 1), 1, 'St1201_3_''b''.s5f', '2024-05-02 09:00:00');
  insert into stw_trail values (gen_id(gen_stw_trail, 1), 1, 'St1201_3_c.s5f', '2024-05-03 09:00:00');
  insert into stw_opmark values (gen_id(gen_stw_opmark, 1), 1, 120, 'Светофор');
  insert into stw_opmark values (gen_id(gen_stw_opmark, 1), 1, 340.25, 'Стрелка ''12''');
  insert into stw_opmark values (gen_id(gen_stw_opmark, 1), 2, 500, 'Отметка');
  insert into stw_opmark_to_point (stw_point_to_object_id, stw_opmark_id) values (1, 1);

  insert into srv_local_folder values (1, '/srv/rides', 'Поездки вагона');
end^

set term ; ^
