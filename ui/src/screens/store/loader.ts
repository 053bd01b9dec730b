import { api, fetchUserInfo } from '../../lib/api';
import { inDesktopShell } from '../../lib/bridge';
import { unwrapData } from '../../lib/http';
import { pageParts, type Incomplete } from '../../lib/reload';
import { SAMPLE_USER } from '../../lib/sample';
import { storeData, type ProductRecord, type StoreData } from './storeView';

const SAMPLE_PRODUCTS: ProductRecord[] = [
  { id: 1, name: 'Flex 入门版', type: 2, plan_level: 1, level_name: 'Flex', traffic: 100, bandwidth: 10, tunnel_limit: 3, tunnel_peer_port_limit: 5, simple_desc: '轻量穿透，适合个人尝鲜', monthly_fee: 9.9 },
  { id: 2, name: 'Pro 月付', type: 2, plan_level: 2, level_name: 'Pro', traffic: 1024, bandwidth: 50, tunnel_limit: 10, tunnel_peer_port_limit: 10, simple_desc: '家庭 NAS 与远程办公首选', monthly_fee: 39, monthly_fee_discount: 29 },
  { id: 3, name: 'Ultra 旗舰版', type: 2, plan_level: 3, level_name: 'Ultra', traffic: 5120, bandwidth: 200, tunnel_limit: 50, tunnel_peer_port_limit: 30, simple_desc: '全部节点，最高带宽', monthly_fee: 129 },
  { id: 11, name: '流量包 100G', type: 3, traffic: 100, tag: ['入门'], monthly_fee: 10 },
  { id: 12, name: '流量包 500G', type: 3, traffic: 500, tag: ['超值'], monthly_fee: 30 },
];

// Resolves, never throws: failed calls count as no products and no plan on a visit, and as they were on a reload.
export async function storeLoader({ request }: { request?: Request } = {}): Promise<StoreData & Incomplete> {
  if (!inDesktopShell) return storeData(SAMPLE_PRODUCTS, SAMPLE_USER);
  const parts = pageParts(request);
  const [products, user] = await Promise.all([
    parts.part('store/plans', unwrapData(api.plans()) as Promise<ProductRecord[] | null>),
    parts.part('store/user', fetchUserInfo()),
  ]);
  return { ...storeData(products ?? [], user), incomplete: parts.incomplete() };
}
