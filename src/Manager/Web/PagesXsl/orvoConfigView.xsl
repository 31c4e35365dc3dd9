<?xml version="1.0" encoding="UTF-8"?>
<!-- One site: its state and, while its console runs, its settings. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Site <xsl:value-of select="Orvo/Basic/Name"/></h1>
<p class="tabs">
<a href="orvoConfigView.xml?Id={Orvo/Basic/Id}">Site</a>
<a href="orvoConfigBasicEdit.xml?Id={Orvo/Basic/Id}"><img src="img/basicConfig.png" alt=""/> Dados básicos</a>
<a href="orvoConfigComEdit.xml?Id={Orvo/Basic/Id}"><img src="img/connectConfig.png" alt=""/> Conexão com a central</a>
<a href="orvoConfigAppEdit.xml?Id={Orvo/Basic/Id}"><img src="img/appConfig.png" alt=""/> Portas das aplicações</a>
</p>
<table class="form">
<tr><td>Identificador</td><td id="Id"><xsl:value-of select="Orvo/Basic/Id"/></td></tr>
<tr><td>Nome</td><td id="Name"><xsl:value-of select="Orvo/Basic/Name"/></td></tr>
<tr><td>Grupo</td><td id="NomeGrupo"><xsl:value-of select="Orvo/Basic/NomeGrupo"/></td></tr>
<tr><td>Porta XML-RPC</td><td id="RpcPort"><xsl:value-of select="Orvo/Basic/RpcPort"/></td></tr>
<tr><td>Estado</td><td id="State"><xsl:call-template name="stateName"><xsl:with-param name="state" select="Orvo/State"/></xsl:call-template></td></tr>
<tr><td>Processo</td><td id="ProcessId"><xsl:if test="Orvo/ProcessId != 0"><xsl:value-of select="Orvo/ProcessId"/></xsl:if></td></tr>
</table>
<xsl:choose>
<xsl:when test="Orvo/State = 'OFF'"><p>O console não está rodando. <a href="startOrvo.xml?Id={Orvo/Basic/Id}">Iniciar</a></p></xsl:when>
<xsl:when test="Orvo/Error != 0"><p class="error" id="Error">Não foi possível ler a configuração do console.</p></xsl:when>
<xsl:otherwise>
<h2>Conexão com a central</h2>
<table class="list" id="Com">
<tr><th></th><th>Ativa</th><th>Porta</th><th>Endereço</th><th>Log</th><th>Log HDLC</th></tr>
<xsl:for-each select="Orvo/Com/Serial | Orvo/Com/EthernetSerial">
<tr><td><xsl:choose><xsl:when test="name() = 'Serial'">Serial</xsl:when><xsl:otherwise>Ethernet</xsl:otherwise></xsl:choose></td>
<td><xsl:call-template name="yesNo"><xsl:with-param name="value" select="Enabled"/></xsl:call-template></td>
<td><xsl:value-of select="Port"/></td><td><xsl:value-of select="EnderecoIp"/></td>
<td><xsl:call-template name="yesNo"><xsl:with-param name="value" select="Log"/></xsl:call-template></td>
<td><xsl:call-template name="yesNo"><xsl:with-param name="value" select="LogHdlc"/></xsl:call-template></td></tr>
</xsl:for-each>
</table>
<h2>Portas das aplicações</h2>
<table class="list" id="Aplicacoes">
<tr><th>Aplicação</th><th>Porta</th></tr>
<xsl:for-each select="Orvo/Aplicacoes/*">
<tr><td><xsl:value-of select="Name"/></td><td id="{PortId}"><xsl:value-of select="Port"/></td></tr>
</xsl:for-each>
</table>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
